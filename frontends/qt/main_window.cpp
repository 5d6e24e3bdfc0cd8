// The updater window program. The edition is fixed when the program is built
// (ORVADE_TIPO_INSTALACAO); it takes no arguments and always exits with 0.
#include <QApplication>

#include "frontends/qt/WindowQuestions.h"
#include "frontends/qt/untPrincipal.h"
#include "platform/MessageBox.h"
// Made by the configure step: the publisher's key of this build, if any.
#include "orvade_publisher_key.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TfrmPrincipal frmPrincipal(ORVADE_TIPO_INSTALACAO, QCoreApplication::applicationDirPath().toStdString());
  frmPrincipal.Run().publisherKey = CompiledPublisherKey();
  // Ending is asked for from inside the button's handler: the loop ends once
  // the handler has returned.
  QObject::connect(&frmPrincipal, &TfrmPrincipal::terminateRequested, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  InstallWindowQuestions(&frmPrincipal);
  frmPrincipal.show();
  // An update that a killed process left half done is undone before anything else.
  if (frmPrincipal.RecoverInterruptedUpdate()) application.exec();
  InstallMessageBoxHandler({});
  return 0;
}
