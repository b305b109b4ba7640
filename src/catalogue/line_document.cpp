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

constexpr std::size_t kHashStart = 14695981039346656037ULL;
constexpr std::size_t kHashFactor = 1099511628211ULL;

// Adds a name to an index unless an equal name is there already: a lookup finds the first.
template<class Index>
void insertFirst(Index& index, LineListDocument::NameKey key, qsizetype position)
{
    if (!index.contains(key)) {
        index.emplace(key, position);
    }
}

} // namespace

// The hash is that of the text's characters after case folding (FNV-1a over the folded code
// points), so names that compare equal without regard to case hash equal. ASCII is folded in
// place; other characters through the Unicode folding table. Nothing is copied.
LineListDocument::NameKey::NameKey(QStringView text)
  : name(text)
  , hash(kHashStart)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t point = text[i].unicode();
        if (point < 0x80) {
            if (point >= U'A' && point <= U'Z') {
                point += U'a' - U'A';
            }
        } else {
            if (QChar::isHighSurrogate(point) && i + 1 < size &&
                QChar::isLowSurrogate(text[i + 1].unicode())) {
                point = QChar::surrogateToUcs4(static_cast<char16_t>(point), text[i + 1].unicode());
                ++i;
            }
            point = QChar::toCaseFolded(point);
        }
        hash = (hash ^ point) * kHashFactor;
    }
}

bool LineListDocument::NameKey::operator==(const NameKey& other) const
{
    return hash == other.hash && name.compare(other.name, Qt::CaseInsensitive) == 0;
}

LineListDocument::LineListDocument(const QString& text)
  : m_text(text)
{
    if (!m_text.data_ptr().isMutable()) {
        // Text that does not own its characters (a literal or borrowed memory): keep a copy,
        // since the entries point into it.
        m_text = QString(text.constData(), text.size());
    }
    const QStringView all(m_text);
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

        if (line.isEmpty() || line.front() == u';') {
            continue;
        }
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            const QStringView area = trimmed(line.sliced(1, line.size() - 2));
            insertFirst(m_sectionIndex, NameKey(area), static_cast<qsizetype>(m_sections.size()));
            m_sections.push_back(Section{area.toString(), {}});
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
            entry.name = trimmed(line.first(eq));
            entry.value = trimmed(line.sliced(eq + 1));
        }
        insertFirst(m_entryIndex.back(), NameKey(entry.name),
                    static_cast<qsizetype>(current->entries.size()));
        current->entries.push_back(entry);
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
            names << e.name.toString();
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
    return m_sections[static_cast<std::size_t>(*sit)]
        .entries[static_cast<std::size_t>(*eit)]
        .value.toString();
}

} // namespace qv::catalogue
