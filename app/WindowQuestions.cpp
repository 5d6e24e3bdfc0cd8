/*
 * Routes the engine's message box requests to a Qt warning box and turns the clicked button back
 * into the engine's answer.
 */
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/EngineQuestions.h"
#include "platform/MessageBox.h"

void InstallWindowQuestions(QWidget* parent) {
  // The handler outlives this call; QPointer turns null once the window is destroyed, so no
  // dangling owner is used.
  QPointer<QWidget> owner(parent);
  InstallMessageBoxHandler([owner](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
    const QMessageBox::StandardButtons choices =
        buttons == TMessageBoxButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text), choices,
                    owner.data());
    return box.exec() == QMessageBox::Ok ? TMessageBoxAnswer::Ok : TMessageBoxAnswer::Cancel;
  });
}
