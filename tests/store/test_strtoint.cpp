// The stored integer texts and what ReadInteger makes of them.
#include "store/reginifile.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillo::store {
namespace {

constexpr int kDef = -99;

struct IntCase {
    const char* text; // UTF-8
    int expected;
};

const IntCase kIntCases[] = {
    {"0", 0},
    {"007", 7},
    {"-5", -5},
    {"+7", 7},
    {"  12", 12},
    {"0x10", 16},
    {"0X1f", 31},
    {"$10", 16},
    {"$fF", 255},
    {" $10", 16},
    {"$FFFFFFFF", -1}, // hexadecimal spells 32 bits
    {"$80000000", INT_MIN},
    {"$000000010", 16},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    // Everything below gives the caller's default.
    {"", kDef},
    {" ", kDef},
    {"12 ", kDef},
    {"abc", kDef},
    {"12abc", kDef},
    {"1.5", kDef},
    {"\t12", kDef},
    {"0x", kDef}, // too short to be replaced, and "x" is no digit
    {"$", kDef},
    {"-", kDef},
    {"+", kDef},
    {"--5", kDef},
    {"-$10", kDef},
    {"0x-5", kDef},
    {" 0x10", kDef}, // the replacement looks at the very start only
    {"$100000000", kDef},
    {"$1G", kDef},
    {"2147483648", kDef},
    {"-2147483649", kDef},
    {"99999999999999999999", kDef},
    {"\xd9\xa3", kDef},     // ARABIC-INDIC DIGIT THREE: digits are ASCII only
    {"\xef\xbc\x91", kDef}, // FULLWIDTH DIGIT ONE
};

TEST(StrToIntDef, StoredTextsReadThroughTheStore) {
    test::StoreSandbox sandbox;
    RegIniFile ini;
    const QString section = QStringLiteral("software\\brevmont\\quillo\\Photo");
    for (size_t i = 0; i < std::size(kIntCases); ++i)
        ini.WriteString(section, QStringLiteral("Start%1").arg(i), QString::fromUtf8(kIntCases[i].text));
    RegIniFile reader;
    for (size_t i = 0; i < std::size(kIntCases); ++i) {
        SCOPED_TRACE(testing::Message() << "stored text \"" << kIntCases[i].text << "\"");
        EXPECT_EQ(reader.ReadInteger(section, QStringLiteral("Start%1").arg(i), kDef), kIntCases[i].expected);
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(kIntCases[i].text), kDef), kIntCases[i].expected);
    }
}

TEST(StrToIntDef, WriteIntegerStoresPlainDecimalThatReadsBack) {
    test::StoreSandbox sandbox;
    RegIniFile ini;
    for (int value : {0, 7, -5, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        ini.WriteInteger(QStringLiteral("software\\brevmont\\quillo\\p"), QStringLiteral("Digit1"), value);
        EXPECT_EQ(
            ini.ReadString(QStringLiteral("software\\brevmont\\quillo\\p"), QStringLiteral("Digit1"), "?"),
            QString::number(value));
        EXPECT_EQ(
            ini.ReadInteger(QStringLiteral("software\\brevmont\\quillo\\p"), QStringLiteral("Digit1"), kDef),
            value);
    }
}

} // namespace
} // namespace quillo::store
