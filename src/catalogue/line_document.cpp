// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/line_document.h"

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

} // namespace

QString foldName(const QString& name)
{
    return name.toCaseFolded();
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
            const QString key = foldName(area);
            if (!m_sectionIndex.contains(key)) { // a lookup finds the first of equal names
                m_sectionIndex.insert(key, static_cast<qsizetype>(m_sections.size()));
            }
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
        auto& index = m_entryIndex.back();
        const QString key = foldName(entry.name);
        if (!index.contains(key)) {
            index.insert(key, static_cast<qsizetype>(current->entries.size()));
        }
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
    const auto it = m_sectionIndex.constFind(foldName(area));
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
    const auto sit = m_sectionIndex.constFind(foldName(area));
    if (sit == m_sectionIndex.cend()) {
        return {};
    }
    const auto& index = m_entryIndex[static_cast<std::size_t>(*sit)];
    const auto eit = index.constFind(foldName(line));
    if (eit == index.cend()) {
        return {};
    }
    return m_sections[static_cast<std::size_t>(*sit)].entries[static_cast<std::size_t>(*eit)].value;
}

} // namespace qv::catalogue
