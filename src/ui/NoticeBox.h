#pragma once

#include <QString>

#include <functional>

class QDialog;

// The small box in which the program says what it waits for: an information icon beside the
// text (a label named "lblWarten"), over the active dialog or window, without a close button;
// deleted when closed. Given a cancel, it offers "Abbrechen" (named "cmdAbbrechen") below.
namespace NoticeBox {

QDialog *make(const QString &objectName, const std::function<void()> &cancel = {});
void setText(QDialog &box, const QString &text);

} // namespace NoticeBox
