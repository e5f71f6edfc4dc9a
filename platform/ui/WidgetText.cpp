/*
 * Converts between the Windows-1251 bytes used for the program's text and the QString that widgets
 * take. The way to a widget maps byte by byte; the way back replaces what Windows-1251 lacks, so
 * text typed by the user may come back changed.
 */
#include "platform/ui/WidgetText.h"

#include "text/ErrorText.h"
#include "text/JoinLines.h"
#include "text/Windows1251.h"

#include <QLineEdit>

namespace velmorant {

QString ToWidgetText(std::string_view windows1251) {
    QString text;
    // Each byte becomes exactly one QChar, so the size is known beforehand.
    text.reserve(static_cast<qsizetype>(windows1251.size()));
    for (const char byte : windows1251) {
        text.append(
            QChar(static_cast<char16_t>(Windows1251ToUnicode(static_cast<unsigned char>(byte)))));
    }
    return text;
}

QString ToWidgetLines(const std::vector<std::string>& windows1251Lines) {
    return ToWidgetText(JoinLines(windows1251Lines, "\n"));
}

QString Utf8WidgetLines(const std::vector<std::string>& utf8Lines) {
    // These lines are UTF-8 already and must not pass through ToWidgetText, which would turn each
    // byte of a Cyrillic letter into a character of its own.
    return QString::fromStdString(JoinLines(utf8Lines, "\n"));
}

std::string FromWidgetText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    // toUcs4 joins surrogate pairs, so an emoji becomes one "?" and not two.
    for (const char32_t codePoint : text.toUcs4()) {
        const auto byte = UnicodeToWindows1251(codePoint);
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return bytes;
}

std::string FieldText(const QLineEdit& field) {
    return FromWidgetText(field.text());
}

void SetFieldText(QLineEdit& field, std::string_view windows1251) {
    // setText also clears the field's undo history and its modified flag.
    field.setText(ToWidgetText(windows1251));
}

QString ErrorMessageText(std::string_view what) {
    return QString::fromStdString(ErrorText(what));
}

QString ErrorMessageText(const std::exception& failure) {
    return QString::fromStdString(ErrorText(failure));
}

} // namespace velmorant
