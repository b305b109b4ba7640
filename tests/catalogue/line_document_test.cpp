// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue text: its INI dialect, lookups, the line record made from a value, and hostile
// input.
#include "catalogue/line_document.h"
#include "catalogue/line_fixtures.h"
#include "catalogue/line_record.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::catalogue;

namespace {

// "area: name=value | name=value" per section, for compact expectations.
QString layout(const LineListDocument& doc)
{
    QStringList parts;
    for (const auto& s : doc.sections()) {
        QStringList entries;
        for (const auto& e : s.entries) {
            entries << e.name.toString() + u'=' + e.value.toString();
        }
        parts << s.name + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
    }
    return parts.join(QStringLiteral(" / "));
}

} // namespace

TEST(LineListDocument, FollowsTheDialect)
{
    struct Case
    {
        const char* what;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("[A]\nL1=v1\nL2=v2\n"), QStringLiteral("A: L1=v1 | L2=v2")},
        {"CR, LF and CR LF all end lines", QStringLiteral("[A]\rL1=v1\r\nL2=v2\nL3=v3"),
         QStringLiteral("A: L1=v1 | L2=v2 | L3=v3")},
        {"trimming of blanks and control characters",
         QStringLiteral("  \t[ A ]\x01\n \tL1 = v1 , x \x7\n"), QStringLiteral("A: L1=v1 , x")},
        {"comments and empty lines", QStringLiteral("; top\n\n[A]\n  ; L0=x\n\nL1=v\n"),
         QStringLiteral("A: L1=v")},
        {"lines before the first section are ignored", QStringLiteral("L0=x\nbare\n[A]\nL1=v"),
         QStringLiteral("A: L1=v")},
        {"a line without = is an entry with an empty name and value",
         QStringLiteral("[A]\nbare\nL1=v"), QStringLiteral("A: = | L1=v")},
        {"only the first = splits", QStringLiteral("[A]\nL1=a=b==\n"),
         QStringLiteral("A: L1=a=b==")},
        {"an entry with an empty value", QStringLiteral("[A]\nL1=\n=v\n"),
         QStringLiteral("A: L1= | =v")},
        {"half brackets are entries", QStringLiteral("[A]\n[B\nC]\n[]\nL=v"),
         QStringLiteral("A: = | = / : L=v")},
        {"duplicates are listed", QStringLiteral("[A]\nL=1\nl=2\n[a]\nL=3"),
         QStringLiteral("A: L=1 | l=2 / a: L=3")},
        {"empty text", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout(LineListDocument(c.text)), c.expected);
    }
}

// The entries are pieces of the parsed text: they stay as parsed whatever happens afterwards to
// the text the document was made from, borrowed memory included.
TEST(LineListDocument, EntriesOutliveAndIgnoreTheTextTheyCameFrom)
{
    std::shared_ptr<const LineListDocument> fromTemporary;
    {
        QString text = QStringLiteral("[A]\nL1=v1\n");
        fromTemporary = LineListDocument::parse(text);
        text[5] = u'X'; // the caller changes its own copy
        text.clear();
    }
    QString borrowedMemory = QStringLiteral("[B]\nL2=v2\n");
    const LineListDocument fromBorrowed(
        QString::fromRawData(borrowedMemory.constData(), borrowedMemory.size()));
    borrowedMemory.fill(u'#');
    const LineListDocument copy = fromBorrowed;

    EXPECT_EQ(layout(*fromTemporary), QStringLiteral("A: L1=v1"));
    EXPECT_EQ(fromTemporary->value(QStringLiteral("a"), QStringLiteral("l1")),
              QStringLiteral("v1"));
    EXPECT_EQ(layout(fromBorrowed), QStringLiteral("B: L2=v2"));
    EXPECT_EQ(copy.value(QStringLiteral("B"), QStringLiteral("L2")), QStringLiteral("v2"));
}

TEST(LineListDocument, LookupsIgnoreCaseAndFindTheFirst)
{
    const LineListDocument doc(QStringLiteral("[east]\nHK-1=first\nhk-1=second\n"
                                              "[West]\nSG=w1\n[EAST]\nHK-1=third\nX=y\n"));
    EXPECT_EQ(doc.areaNames(), (QStringList{"east", "West", "EAST"}));
    EXPECT_EQ(doc.value(QStringLiteral("East"), QStringLiteral("hk-1")), QStringLiteral("first"));
    EXPECT_EQ(doc.value(QStringLiteral("EAST"), QStringLiteral("X")), QString())
        << "the second section of a name is never found";
    EXPECT_EQ(doc.lineNames(QStringLiteral("EAST")), (QStringList{"HK-1", "hk-1"}));
    EXPECT_EQ(doc.value(QStringLiteral("west"), QStringLiteral("sg")), QStringLiteral("w1"));
    EXPECT_EQ(doc.value(QStringLiteral("North"), QStringLiteral("SG")), QString());
    EXPECT_TRUE(doc.lineNames(QStringLiteral("North")).isEmpty());
    EXPECT_EQ(doc.findArea(QStringLiteral("nowhere")), nullptr);

    // Letters beyond ASCII: the names match whatever mix of cases and scripts they are written in.
    const LineListDocument wide(QStringLiteral("[华东]\n上海电信01=sh\n[Zürich]\nÉcole=ch\n"
                                               "[ΣΟΦΙΑ]\nkelvin=k\n"));
    struct Lookup
    {
        QString area;
        QString line;
        QString value;
    };
    const Lookup lookups[] = {
        {QStringLiteral("华东"), QStringLiteral("上海电信01"), QStringLiteral("sh")},
        {QStringLiteral("ZÜRICH"), QStringLiteral("école"), QStringLiteral("ch")},
        {QStringLiteral("zürich"), QStringLiteral("ÉCOLE"), QStringLiteral("ch")},
        {QStringLiteral("σοφια"), QStringLiteral("KELVIN"), QStringLiteral("k")},
        // The Kelvin sign folds to a plain k.
        {QStringLiteral("ΣΟΦΙΑ"), QStringLiteral("\u212Aelvin"), QStringLiteral("k")},
        {QStringLiteral("Zurich"), QStringLiteral("Ecole"), QString()},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE((l.area + u'/' + l.line).toStdString());
        EXPECT_EQ(wide.value(l.area, l.line), l.value);
    }
}

TEST(LineRecord, MapsTheFieldsOfAValue)
{
    const QString x = test::scrambleAddress(QStringLiteral("203.0.113.7"));
    struct Case
    {
        QString value;
        QString ip;
        QString rate;
        QString mark;
    };
    const Case cases[] = {
        {x + QStringLiteral(",95%,0,3"), QStringLiteral("203.0.113.7"), QStringLiteral("95%"),
         QStringLiteral("3")},
        // An empty inner field is dropped, so the mark moves into field 3 and field 4 is empty.
        {x + QStringLiteral(",95%,,3"), QStringLiteral("203.0.113.7"), QStringLiteral("95%"),
         QString()},
        {x, QStringLiteral("203.0.113.7"), QString(), QString()},
        {x + QStringLiteral(",95%,"), QStringLiteral("203.0.113.7"), QStringLiteral("95%"),
         QString()},
        {x + QStringLiteral(",95%,0,7,extra,more"), QStringLiteral("203.0.113.7"),
         QStringLiteral("95%"), QStringLiteral("7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const LineRecord r = makeLineRecord(QStringLiteral("L1"), c.value);
        EXPECT_EQ(r.name, QStringLiteral("L1"));
        EXPECT_EQ(r.ip, c.ip);
        EXPECT_EQ(r.onlineRate, c.rate);
        EXPECT_EQ(r.mark, c.mark);
        EXPECT_EQ(r.delay, QStringLiteral("NA"));
        EXPECT_EQ(r.lossCount, 0);
        EXPECT_TRUE(r.lostPackets.isEmpty() && r.sendCount.isEmpty() && r.l2tpStatus.isEmpty());
    }
    // An address that does not decode still gives a row; the failure shows when it is used.
    const LineRecord broken = makeLineRecord(QStringLiteral("L9"), QStringLiteral("%%%,50%,0,1"));
    EXPECT_EQ(broken.name, QStringLiteral("L9"));
    EXPECT_EQ(broken.onlineRate, QStringLiteral("50%"));
}

TEST(LineListDocument, HostileTextShowsWhatParses)
{
    // Binary bytes, NULs and replacement characters around one good section.
    QString binary;
    QRandomGenerator rng(42);
    for (int i = 0; i < 200000; ++i) {
        binary += QChar(static_cast<char16_t>(rng.bounded(0, 0x10000)));
    }
    const QString text = binary + QStringLiteral("\n[Good]\nL1=v1\n") + binary;
    const LineListDocument doc(text);
    EXPECT_EQ(doc.value(QStringLiteral("good"), QStringLiteral("L1")).left(2),
              QStringLiteral("v1"));

    // A 20 MB body of one endless line and one of many short garbage lines.
    const LineListDocument oneLine(QString(20 * 1024 * 1024, u'x'));
    EXPECT_EQ(oneLine.areaCount(), 0);
    QString many;
    many.reserve(20 * 1024 * 1024);
    while (many.size() < 20 * 1024 * 1024) {
        many += QStringLiteral("<html>=garbage;[x\n");
    }
    EXPECT_EQ(LineListDocument(many).areaCount(), 0);

    // A large well-formed catalogue keeps every area and line.
    const LineListDocument big(test::generateCatalogue(50, 200));
    ASSERT_EQ(big.areaCount(), 50);
    EXPECT_EQ(big.lineNames(QStringLiteral("area 49")).size(), 200);
}
