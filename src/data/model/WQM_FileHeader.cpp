/*
 * Keeps the item names in step with the event count and the name lists in step with the dimension
 * records, and renders the header as text. setEventCount and addDimension update both sides
 * together. rebuildNameLists is for records filled in directly: after addDimension it would enter
 * the same names twice.
 */
#include "data/model/WQM_FileHeader.h"

#include <QTextStream>

WQM_FileHeader::WQM_FileHeader(const WQM_FileHeader* source)
{
    if (source)
        *this = *source;
}

void WQM_FileHeader::setEventCount(int32_t count, bool fill)
{
    // A negative count is kept as it is: summary reads it as files with different numbers of
    // events.
    m_eventCount = count;
    if (count < 0) {
        m_itemNames.clear();
        return;
    }
    // With 5 names, a count of 3 drops the last two and a count of 7 appends two empty ones.
    if (m_itemNames.size() > count) {
        m_itemNames.erase(m_itemNames.begin() + count, m_itemNames.end());
    } else {
        m_itemNames.reserve(count);
        while (m_itemNames.size() < count)
            m_itemNames.append(QString());
    }
    if (!fill)
        return;
    // begin() detaches once here, so the workers below only write their own elements.
    const QStringList::iterator names = m_itemNames.begin();
#pragma omp parallel for schedule(static)
    // Existing names are overwritten as well, so a count of 3 leaves 0, 1 and 2.
    for (int32_t i = 0; i < count; ++i)
        names[i] = QString::number(i);
}

QString WQM_FileHeader::dimensionName(int32_t index) const
{
    if (index < 0 || uint64_t(index) >= m_dimensions.size())
        return QString();
    return m_dimensions[size_t(index)].longName;
}

void WQM_FileHeader::addDimension(const QString& name)
{
    WQM_DimensionInfo info;
    info.longName = name;
    info.shortName = name;
    info.range = 0;
    info.bits = 32;
    info.scale = 1.0;
    m_dimensions.push_back(info);
    m_longNames.append(name);
    m_shortNames.append(name);
}

void WQM_FileHeader::rebuildNameLists()
{
    for (const WQM_DimensionInfo& info : m_dimensions) {
        m_longNames.append(info.longName);
        m_shortNames.append(info.shortName);
    }
}

void WQM_FileHeader::summary(QString& out) const
{
    // The stream appends to the string, so older text has to go first.
    out.clear();
    QTextStream stream(&out, QIODevice::WriteOnly);
    stream << m_fileName << "\n" << m_formatVersion << "\n\n";
    if (m_eventCount < 0)
        stream << "different numbers of Events\n";
    else
        stream << m_eventCount << " Events\n";
    stream << qulonglong(m_dimensions.size()) << " Variables\n\n";

    // The values are references to the members, so building the table copies no text.
    const struct
    {
        const char* label;
        const QString& value;
        const char* ending;
    } keywords[] = {
        {"Start Time: ", m_btim, "\n"},     {"Stop Time: ", m_etim, "\n"},
        {"Date: ", m_date, "\n\n"},         {"Byte Order: ", m_byteOrder, "\n"},
        {"Datatype: ", m_dataType, "\n\n"}, {"Cytometry: ", m_cyt, "\n"},
        {"System: ", m_sys, "\n"},          {"Project: ", m_proj, "\n"},
        {"Experiment: ", m_exp, "\n"},      {"Cells: ", m_cells, "\n\n"},
        {"Creator: ", m_creator, "\n\n\n"},
    };
    // An empty keyword loses its ending too, and with it the blank line after its group: without a
    // date, the stop time is followed directly by the byte order.
    for (const auto& keyword : keywords)
        if (!keyword.value.isEmpty())
            stream << keyword.label << keyword.value << keyword.ending;

    if (!m_dimensions.empty())
        stream << "========== Variables ==========\n";
    for (const WQM_DimensionInfo& info : m_dimensions) {
        stream << "\n--" << info.longName << " // " << info.shortName << " --\n";
        stream << "Range: " << info.range << "\n";
        stream << info.bits << " bits\n";
        stream << "Exponent: " << info.scale << "\n";
    }
}
