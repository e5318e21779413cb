#pragma once
// Description of one loaded file, or, in the data manager, of all loaded files merged: name and
// format version, one record per dimension, one name per item (row) and eleven FCS-style keywords.
//
// Event count, item names and dimension records describe the same container: rows = event count =
// item-name count, columns = dimension-record count. The long- and short-name lists mirror the
// records; readers fill the records on fresh lists and then call rebuildNameLists() once.
#include "data/model/WQM_DimensionInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class WQM_FileHeader
{
public:
    // Without a source everything is empty and the event count is 0; with one, a full copy.
    explicit WQM_FileHeader(const WQM_FileHeader* source = nullptr);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    QString formatVersion() const { return m_formatVersion; }
    void setFormatVersion(const QString& version) { m_formatVersion = version; }

    int32_t eventCount() const { return m_eventCount; }
    // A negative count (the merged header of files that differ) clears the item names. Otherwise
    // the item names get exactly `count` entries, existing ones kept and new ones empty; with
    // `fill` every name becomes its decimal index.
    void setEventCount(int32_t count, bool fill);

    uint64_t dimensionCount() const { return m_dimensions.size(); }
    // The long name; empty for an index outside the records.
    QString dimensionName(int32_t index) const;
    // Appends a record for a dimension the system computes, and its name to both name lists.
    void addDimension(const QString& name);
    // Appends every record's names to the name lists; the lists are not cleared first.
    void rebuildNameLists();

    std::vector<WQM_DimensionInfo>& dimensions() { return m_dimensions; }
    const std::vector<WQM_DimensionInfo>& dimensions() const { return m_dimensions; }
    QStringList& longNames() { return m_longNames; }
    const QStringList& longNames() const { return m_longNames; }
    QStringList& shortNames() { return m_shortNames; }
    const QStringList& shortNames() const { return m_shortNames; }
    QStringList& itemNames() { return m_itemNames; }
    const QStringList& itemNames() const { return m_itemNames; }

    // The text of the file-information view; replaces `out`.
    void summary(QString& out) const;

    QString btim() const { return m_btim; }
    void setBtim(const QString& value) { m_btim = value; }
    QString etim() const { return m_etim; }
    void setEtim(const QString& value) { m_etim = value; }
    QString cyt() const { return m_cyt; }
    void setCyt(const QString& value) { m_cyt = value; }
    QString date() const { return m_date; }
    void setDate(const QString& value) { m_date = value; }
    QString byteOrder() const { return m_byteOrder; }
    void setByteOrder(const QString& value) { m_byteOrder = value; }
    QString dataType() const { return m_dataType; }
    void setDataType(const QString& value) { m_dataType = value; }
    QString sys() const { return m_sys; }
    void setSys(const QString& value) { m_sys = value; }
    QString proj() const { return m_proj; }
    void setProj(const QString& value) { m_proj = value; }
    QString exp() const { return m_exp; }
    void setExp(const QString& value) { m_exp = value; }
    QString cells() const { return m_cells; }
    void setCells(const QString& value) { m_cells = value; }
    QString creator() const { return m_creator; }
    void setCreator(const QString& value) { m_creator = value; }

private:
    QString m_fileName;
    QString m_formatVersion;
    QStringList m_longNames;
    QStringList m_shortNames;
    int32_t m_eventCount = 0;
    std::vector<WQM_DimensionInfo> m_dimensions;
    QStringList m_itemNames;

    // $BTIM, $ETIM, $CYT, $DATE, $BYTEORD, $DATATYPE, $SYS, $PROJ, $EXP, $Cells, CREATOR
    QString m_btim;
    QString m_etim;
    QString m_cyt;
    QString m_date;
    QString m_byteOrder;
    QString m_dataType;
    QString m_sys;
    QString m_proj;
    QString m_exp;
    QString m_cells;
    QString m_creator;
};
