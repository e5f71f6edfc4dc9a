/*
 * Checks the conversion between Windows-1251 bytes and widget text in both directions, and the
 * decoding of error texts, where valid UTF-8 takes precedence.
 */
#include "platform/ui/WidgetText.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

TEST(WidgetText, EveryByteSurvivesTheWidget) {
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) {
        allBytes.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(FromWidgetText(ToWidgetText(allBytes)), allBytes);
}

TEST(WidgetText, RussianTextIsShownAsUnicode) {
    // The digit 1 is written as \x31 because a plain 1 would be read as part of the \xB9 escape.
    EXPECT_EQ(ToWidgetText("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9\x31"), QStringLiteral("Привет №1"));
    EXPECT_EQ(FromWidgetText(QStringLiteral("Ёлка ё")), "\xA8\xEB\xEA\xE0 \xB8");
}

TEST(WidgetText, CharactersWithoutAByteBecomeQuestionMarks) {
    // One mark per character: the emoji is two UTF-16 units in the QString but yields a single
    // mark, so the adjacent pair stands for U+4E2D and U+1F600.
    EXPECT_EQ(FromWidgetText(QStringLiteral("a\u00E9b\u4E2D\U0001F600c")), "a?b??c");
}

TEST(WidgetText, ErrorTextIsUtf8OrElseWindows1251) {
    struct Case {
        std::string what;
        QString shown;
    };
    const Case cases[] = {
        {"Connection refused", QStringLiteral("Connection refused")},
        {"Не удалось записать файл /tmp/Папка/MailConnext.txt",
         QStringLiteral("Не удалось записать файл /tmp/Папка/MailConnext.txt")},
        {"-ERR \xCE\xF8\xE8\xE1\xEA\xE0", QStringLiteral("-ERR Ошибка")},
        {"", QString()},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(ErrorMessageText(item.what), item.shown) << item.what;
    }
}

} // namespace
} // namespace velmorant
