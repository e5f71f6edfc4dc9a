#pragma once

// Widgets hold Unicode. Letter text is UTF-8 and goes to them as it is; the texts of the
// program's Windows-1251 files (settings, rules, the compose dialog's log) convert with the
// functions below, without loss for every byte.

#include <QString>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;

namespace velmorant {

QString ToWidgetText(std::string_view windows1251);

// Windows-1251 lines as one widget text, joined with line breaks.
QString ToWidgetLines(const std::vector<std::string>& windows1251Lines);

// UTF-8 lines (letter text) as one widget text, joined with line breaks.
QString Utf8WidgetLines(const std::vector<std::string>& utf8Lines);

// Characters the code page has no byte for become "?".
std::string FromWidgetText(const QString& text);

// A field's text as the program's byte string.
std::string FieldText(const QLineEdit& field);
void SetFieldText(QLineEdit& field, std::string_view windows1251);

// How an error's what() is shown (ErrorText, as a widget text).
QString ErrorMessageText(std::string_view what);
// How a failure is shown (ErrorText: a connection failure is explained first).
QString ErrorMessageText(const std::exception& failure);

} // namespace velmorant
