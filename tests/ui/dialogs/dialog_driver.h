#pragma once
// Answers the next modal dialog the way a member would: waits for it to open, notes what it shows
// (header, text, button captions, size) and presses one of its buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "ui/dialogs/dialog_frame.h"

namespace testsupport {

struct SeenDialog {
  QString header;
  QString text;  // every label, joined by "\n"
  QStringList buttons;
  QSize size;
  QRect okGeometry;
  bool seen = false;
};

// `press`: "ok", "cancel", "close", or a caption. `before` may act on the dialog first.
inline void answerNextDialog(SeenDialog* seen, const QString& press,
                             std::function<void(CDialogFrame*)> before = {}) {
  // Only the newest answer waits: an answer whose dialog never came must not press the next one.
  static QPointer<QTimer> waiting;
  delete waiting.data();
  auto* poll = new QTimer;
  waiting = poll;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* dlg = qobject_cast<CDialogFrame*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen->seen = true;
    seen->header = dlg->header();
    seen->size = dlg->size();
    QStringList texts;
    for (auto* l : dlg->findChildren<QLabel*>()) texts << l->text();
    seen->text = texts.join(u'\n');
    for (auto* b : {dlg->okButton(), dlg->cancelButton()})
      if (b) seen->buttons << b->text();
    if (dlg->okButton()) seen->okGeometry = dlg->okButton()->geometry();
    if (before) before(dlg);
    if (press.isEmpty()) return;  // `before` did what was needed
    QAbstractButton* target = press == "ok"       ? dlg->okButton()
                              : press == "cancel" ? dlg->cancelButton()
                              : press == "close"  ? dlg->closeButton()
                                                  : nullptr;
    if (!target)
      for (auto* b : dlg->findChildren<QAbstractButton*>())
        if (b->text() == press) target = b;
    if (target) target->click();
  });
  poll->start();
}

}  // namespace testsupport
