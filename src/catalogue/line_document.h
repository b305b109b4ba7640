// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace qv::catalogue {

// The line catalogue as the account service sends it: an INI-style text in which each section is
// an area and each entry one line ("name=scrambled address,online rate,...,mark"). Parsing keeps
// every section and entry in document order, duplicates included; lookups ignore letter case and
// find the first of equal names. Parsing never fails: whatever does not fit the dialect is skipped.
// Immutable once built, so one instance can be shared by every reader. The document keeps the text
// it was parsed from; its entries are pieces of that text, valid as long as the document.
class LineListDocument final
{
public:
    struct Entry
    {
        QStringView name;  // the line name; empty for a line without "="
        QStringView value; // the text after the first "=", trimmed
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };

    LineListDocument() = default;
    explicit LineListDocument(const QString& text);

    static std::shared_ptr<const LineListDocument> parse(const QString& text);

    // The area names in document order, duplicates included.
    QStringList areaNames() const;
    qsizetype areaCount() const { return static_cast<qsizetype>(m_sections.size()); }

    // The first section with this name (letter case ignored), or null.
    const Section* findArea(const QString& area) const;
    // The line names of an area in document order, duplicates included; empty for an unknown area.
    QStringList lineNames(const QString& area) const;
    // The value of the first entry named line in the first section named area; empty when absent.
    QString value(const QString& area, const QString& line) const;

    const std::vector<Section>& sections() const { return m_sections; }

    // A name as a lookup key: equal to every name that differs from it only in letter case.
    struct NameKey
    {
        explicit NameKey(QStringView text);
        bool operator==(const NameKey& other) const;

        QStringView name;
        std::size_t hash;
    };

private:
    QString m_text; // the parsed text, shared with the caller's copy
    std::vector<Section> m_sections;
    QHash<NameKey, qsizetype> m_sectionIndex;            // name -> first section with it
    std::vector<QHash<NameKey, qsizetype>> m_entryIndex; // per section: name -> first entry
};

inline std::size_t qHash(const LineListDocument::NameKey& key, std::size_t seed = 0) noexcept
{
    return key.hash ^ seed;
}

} // namespace qv::catalogue
