// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_document.h"

#include <optional>

namespace qv::catalogue {

namespace {

// The text without blanks and control characters (codes up to U+0020) at both ends.
QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// FNV-1a over the UTF-16 code units of a text, with ASCII capitals taken as small letters.
// Returns nothing at the first unit outside ASCII when asked to.
std::optional<std::size_t> asciiFoldedHash(QStringView text, bool stopOutsideAscii)
{
    std::size_t hash = 14695981039346656037ULL;
    for (const QChar c : text) {
        char16_t unit = c.unicode();
        if (unit >= 0x80 && stopOutsideAscii) {
            return std::nullopt;
        }
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit + (u'a' - u'A'));
        }
        hash = (hash ^ unit) * 1099511628211ULL;
    }
    return hash;
}

// Adds a name to an index unless an equal name is there already: a lookup finds the first.
template<class Index>
void insertFirst(Index& index, LineListDocument::NameKey key, qsizetype position)
{
    if (!index.contains(key)) {
        index.emplace(std::move(key), position);
    }
}

} // namespace

// Catalogues hold mostly names in plain ASCII (or in Chinese, which has no letter case): those are
// hashed as they stand, without making a folded copy. Other names are folded first. Either way
// the hash is that of the folded text, so names that compare equal hash equal.
LineListDocument::NameKey::NameKey(const QString& text)
  : name(text)
{
    const std::optional<std::size_t> ascii = asciiFoldedHash(text, true);
    hash = ascii ? *ascii : *asciiFoldedHash(text.toCaseFolded(), false);
}

bool LineListDocument::NameKey::operator==(const NameKey& other) const
{
    return hash == other.hash && name.compare(other.name, Qt::CaseInsensitive) == 0;
}

LineListDocument::LineListDocument(const QString& text)
{
    const QStringView all(text);
    const qsizetype size = all.size();
    qsizetype pos = 0;
    Section* current = nullptr;
    while (pos < size) {
        // One line, ended by CR, LF or CR LF.
        qsizetype end = pos;
        while (end < size && all[end] != u'\r' && all[end] != u'\n') {
            ++end;
        }
        const QStringView line = trimmed(all.sliced(pos, end - pos));
        pos = end;
        if (pos < size && all[pos] == u'\r') {
            ++pos;
        }
        if (pos < size && all[pos] == u'\n') {
            ++pos;
        }

        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            const QString area = trimmed(line.sliced(1, line.size() - 2)).toString();
            insertFirst(m_sectionIndex, NameKey(area), static_cast<qsizetype>(m_sections.size()));
            m_sections.push_back(Section{area, {}});
            m_entryIndex.emplace_back();
            current = &m_sections.back();
            continue;
        }
        if (!current) {
            continue; // before the first section
        }
        Entry entry;
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            entry.name = trimmed(line.first(eq)).toString();
            entry.value = trimmed(line.sliced(eq + 1)).toString();
        }
        insertFirst(m_entryIndex.back(), NameKey(entry.name),
                    static_cast<qsizetype>(current->entries.size()));
        current->entries.push_back(std::move(entry));
    }
}

std::shared_ptr<const LineListDocument> LineListDocument::parse(const QString& text)
{
    return std::make_shared<const LineListDocument>(text);
}

QStringList LineListDocument::areaNames() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_sections.size()));
    for (const Section& s : m_sections) {
        names << s.name;
    }
    return names;
}

const LineListDocument::Section* LineListDocument::findArea(const QString& area) const
{
    const auto it = m_sectionIndex.constFind(NameKey(area));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[static_cast<std::size_t>(*it)];
}

QStringList LineListDocument::lineNames(const QString& area) const
{
    QStringList names;
    if (const Section* s = findArea(area)) {
        names.reserve(static_cast<qsizetype>(s->entries.size()));
        for (const Entry& e : s->entries) {
            names << e.name;
        }
    }
    return names;
}

QString LineListDocument::value(const QString& area, const QString& line) const
{
    const auto sit = m_sectionIndex.constFind(NameKey(area));
    if (sit == m_sectionIndex.cend()) {
        return {};
    }
    const auto& index = m_entryIndex[static_cast<std::size_t>(*sit)];
    const auto eit = index.constFind(NameKey(line));
    if (eit == index.cend()) {
        return {};
    }
    return m_sections[static_cast<std::size_t>(*sit)].entries[static_cast<std::size_t>(*eit)].value;
}

} // namespace qv::catalogue
