/*
 * Installs a handler that shows a question as a modal box on the window's thread and hands the
 * answer back to the thread that asked.
 */
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QPointer>
#include <QWidget>

#include "frontends/qt/WindowQuestions.h"
#include "platform/MessageBox.h"

void InstallWindowQuestions(QWidget* parent) {
  // Turns null when the window is destroyed, so a later question falls back to the application
  // object.
  QPointer<QWidget> owner(parent);
  InstallMessageBoxHandler([owner](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
    const QMessageBox::StandardButtons choices =
        buttons == TMessageBoxButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel;
    TMessageBoxAnswer answer = TMessageBoxAnswer::Cancel;
    const auto ask = [&] {
      QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text), choices,
                      owner.data());
      answer = box.exec() == QMessageBox::Ok ? TMessageBoxAnswer::Ok : TMessageBoxAnswer::Cancel;
    };
    // The run asks from its worker thread; boxes belong to the window's.
    QObject* context = owner ? static_cast<QObject*>(owner.data()) : qApp;
    // A blocking queued call to the current thread would deadlock, so here the box opens directly.
    if (!context || QThread::currentThread() == context->thread()) {
      ask();
    } else {
      QMetaObject::invokeMethod(context, ask, Qt::BlockingQueuedConnection);
    }
    return answer;
  });
}
