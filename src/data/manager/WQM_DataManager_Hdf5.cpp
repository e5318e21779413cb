/*
 * Moves data between HDF5 files and the manager. Loading can first run a separate check of the
 * file, then reads it into a new entry and may add metadata categories, which are taken out again
 * if the manager does not accept the entry. Exporting validates the points of a data set, turns
 * their rows into compressed row arrays, builds the HDF5 file in memory and only then writes the
 * bytes to the target. Failures leave their text in lastLoadProblem when loading, and in the
 * caller's error string when exporting.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/Hdf5Writers.h"
#include "data/formats/hdf5/WQM_HDF5Loader.h"
#include "data/util/SafeFileWrite.h"

#include <H5Cpp.h>

#include <QColor>
#include <QDir>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string>

namespace {

// Prints what the in-process load of a refused file would have printed: the checker ran the same
// reader.
void printRefusal(const QByteArray& readerOutput)
{
    std::cout << "start loading HDF5 File\n";
    std::cout.write(readerOutput.constData(), readerOutput.size());
    std::cout << "Data not Loaded" << std::endl;
    std::cout << "end loading HDF5 File\n";
}

} // namespace

int WQM_DataManager::loadHdf5File(const QString& path, uint32_t readMode, ValueTransform transform,
                                  bool countsPerMillion, Hdf5FileTrust trust)
{
    // Cleared on entry, so that after a return these three describe this load and not an earlier
    // one.
    lastLoadProblem.clear();
    lastCheckNote.clear();
    lastCheckCanceled = false;
    if (trust == Hdf5FileTrust::Check) {
        const Hdf5FileCheck::Result check =
            Hdf5FileCheck::run(path, readMode, transform, countsPerMillion);
        switch (check.verdict) {
        case Hdf5FileCheck::Verdict::Passed:
            break;
        case Hdf5FileCheck::Verdict::Refused:
            printRefusal(check.output);
            // The reason comes out of the checker's captured output, because the loader in this
            // process never runs for a refused file.
            lastLoadProblem = Hdf5FileCheck::readerReason(check.output);
            return FcsVersion1NotSupported;
        case Hdf5FileCheck::Verdict::Damaged:
        case Hdf5FileCheck::Verdict::Canceled:
            // A canceled check returns the same code as a damaged file; this flag is what lets the
            // caller tell them apart.
            lastCheckCanceled = check.verdict == Hdf5FileCheck::Verdict::Canceled;
            lastLoadProblem = Hdf5FileCheck::problemText(check, path);
            std::cout << lastLoadProblem.toStdString() << std::endl;
            return FcsVersion1NotSupported;
        case Hdf5FileCheck::Verdict::Unavailable:
            // The checker is broken, not the file: load it as if there were no checker.
            lastCheckNote = QStringLiteral("The HDF5 file check is not available (%1); loading %2 "
                                           "without it")
                                .arg(check.reason, QDir::toNativeSeparators(path));
            std::cout << lastCheckNote.toStdString() << std::endl;
            break;
        }
    }

    auto header = std::make_unique<WQM_FileHeader>();
    WQM_FileEntry entry(path, header.get());
    auto loader = std::make_shared<WQM_HDF5Loader>();
    header->setFileName(path);

    std::cout << "start loading HDF5 File\n";
    // Categories that the loader appends lie from this position on, so they can be cut off again
    // if addLoadedFile fails, leaving the earlier ones untouched.
    const size_t categoriesBefore = metaData.size();
    const int code =
        loader->load(entry, header.get(), readMode, transform, countsPerMillion, metaData);
    if (!entry.container())
        std::cout << "Data not Loaded" << std::endl;
    std::cout << "end loading HDF5 File\n";
    if (code != FcsNoError) {
        lastLoadProblem = loader->lastError();
        return code;
    }

    const int result = addLoadedFile(entry);
    if (result == FcsNoError)
        header.release(); // the manager owns it now
    else
        metaData.erase(metaData.begin() + std::ptrdiff_t(categoriesBefore), metaData.end());
    return result;
}

namespace {

// A category name becomes a group name: a "/" would nest groups, and a name used twice would
// collide.
std::string metaGroupName(const QString& name, std::set<std::string>& used)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    // HDF5 cannot create a group with an empty name and reads "." as the current group. The prefix
    // turns these names into "_", "_." and "_..".
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_") + safe;
    std::string result = safe.toStdString();
    // The first user of a name keeps it and later ones get a number: "a/b" and then "a_b" become
    // "a_b" and "a_b-1". The loop tests the numbered names too, so a category really called
    // "a_b-1" is not hit twice.
    for (int k = 1; used.count(result); ++k)
        result = safe.toStdString() + "-" + std::to_string(k);
    used.insert(result);
    if (result != name.toStdString())
        std::cout << "Meta-Data \"" << name.toStdString() << "\" is written as \"" << result << "\""
                  << std::endl;
    return result;
}

// Compressed rows of the points: counted per row first, so that the rows are then filled in
// parallel straight into place.
template <class Index>
void collectRows(const std::vector<WQM_FileEntry>& files, const std::vector<PointRef>& points,
                 bool reducedPrecision, std::vector<uint64_t>& indptr, std::vector<Index>& indices,
                 std::vector<float>& values, std::vector<uint16_t>& values16)
{
    // -0 is zero; every NaN is a value.
    auto stored = [](uint16_t pattern) { return (pattern & 0x7FFFu) != 0; };
    // Does no bounds or null checks: the caller must have verified each point's file, container
    // and row.
    auto rowOf = [&](size_t i) -> const WQM_HybridNonSparseDataContainer::Row& {
        return files[size_t(points[i].file)].container()->row(points[i].row);
    };
    const int64_t n = int64_t(points.size());
    indptr.assign(points.size() + 1, 0);
#pragma omp parallel for schedule(dynamic, 64)
    for (int64_t i = 0; i < n; ++i) {
        uint64_t count = 0;
        for (uint16_t pattern : rowOf(size_t(i)))
            count += stored(pattern) ? 1 : 0;
        // Each count is stored one slot late so that the running sum turns counts into start
        // offsets: rows with 2, 0 and 3 values give 0, 2, 0, 3 and then 0, 2, 2, 5. Row i then
        // fills indptr[i] up to, but not including, indptr[i + 1].
        indptr[size_t(i) + 1] = count;
    }
    // Stays serial because each offset needs the finished one before it.
    for (size_t i = 0; i < points.size(); ++i)
        indptr[i + 1] += indptr[i];

    // Sized before the parallel loop, since the threads write by position and a resize there would
    // move the memory under them. Just one of the two value vectors is filled; the other stays as
    // it came.
    indices.resize(indptr.back());
    if (reducedPrecision)
        values16.resize(indptr.back());
    else
        values.resize(indptr.back());
#pragma omp parallel for schedule(dynamic, 64)
    for (int64_t i = 0; i < n; ++i) {
        const auto& row = rowOf(size_t(i));
        // Rows own separate ranges of the output, so the threads need no lock. Both passes must
        // use the same stored test, or a row would run into its neighbour's range.
        uint64_t k = indptr[size_t(i)];
        for (uint32_t c = 0; c < uint32_t(row.size()); ++c) {
            const uint16_t pattern = row[c];
            if (!stored(pattern))
                continue;
            // Reduced precision keeps the 16-bit pattern as it is; otherwise it is widened to a
            // float.
            if (reducedPrecision)
                values16[k] = pattern;
            else
                values[k] = bfloat16ToFloat(pattern);
            // Columns are visited in rising order, so the indices within a row are sorted. The
            // caller must pick an Index type wide enough for the last column.
            indices[k] = Index(c);
            ++k;
        }
    }
}

} // namespace

bool WQM_DataManager::exportHdf5(const QString& path, const QString& label, bool reducedPrecision,
                                 bool includeMetaData, bool alternativeNames, bool annotations,
                                 const QString& dataSetName, QString* error)
{
    // Prints the reason, hands it to the caller if a string was given, and returns false so that
    // an error exit fits in one return statement.
    auto report = [&](const QString& reason) {
        std::cout << "Error writing file " << path.toStdString() << ": " << reason.toStdString()
                  << std::endl;
        if (error)
            *error = reason;
        return false;
    };
    if (label.isEmpty())
        return report(QStringLiteral("the data group needs a label"));

    WQM_DerivedDataPoints* dataSet = getDerivedDataPoints(dataSetName, true);
    // Works on a copy of the list. Without a data set it is empty, which leaves indptr with its
    // single 0 and the export with no rows.
    const std::vector<PointRef> points = dataSet ? dataSet->points : std::vector<PointRef>();
    // Every point must name a row that exists before anything is written.
    for (const PointRef& point : points) {
        // The order of the tests matters: the file index is proved valid before it is used, and
        // the container is known to exist before its row count is read. The code below indexes
        // files without repeating this.
        if (point.file < 0 || size_t(point.file) >= files.size() ||
            !files[size_t(point.file)].container() || !files[size_t(point.file)].header() ||
            point.row >= files[size_t(point.file)].container()->rowCount())
            return report(QStringLiteral("the point data set names a cell that is not loaded"));
    }
    const uint64_t dimensions = mergedHeader ? mergedHeader->dimensionCount() : 0;
    // The highest column index is dimensions - 1, so 65534 dimensions still use 16 bits and 65535
    // switch to 32. Rows must not be wider than the merged header, or the narrow indices would
    // wrap.
    const bool narrowIndices = dimensions < 65535;

    QStringList barcodes;
    for (const PointRef& point : points) {
        const QStringList& names = files[size_t(point.file)].header()->itemNames();
        // A row without a name gets an empty one, which keeps the barcodes at one per point and in
        // point order.
        barcodes.append(point.row < uint64_t(names.size()) ? names[int(point.row)] : QString());
    }
    std::vector<uint64_t> indptr;
    std::vector<uint16_t> indices16, values16;
    std::vector<uint32_t> indices32;
    std::vector<float> values;
    // The index vector that is not chosen stays empty, and the same flag later decides which one
    // is written.
    if (narrowIndices)
        collectRows(files, points, reducedPrecision, indptr, indices16, values, values16);
    else
        collectRows(files, points, reducedPrecision, indptr, indices32, values, values16);
    std::cout << indptr.size() << "\n"
              << indptr.back() << "\n"
              << values.size() << " " << values16.size() << "\n"
              << indices32.size() << " " << indices16.size() << std::endl;

    QStringList longNames, shortNames, annotationTexts;
    if (mergedHeader) {
        for (const WQM_DimensionInfo& dimension : mergedHeader->dimensions()) {
            longNames.append(dimension.longName);
            shortNames.append(dimension.shortName);
            annotationTexts.append(dimension.annotation);
        }
    }

    // The file is built in memory and saved whole by the file writer, which replaces the target
    // only once every byte is on disk. The library itself never meets a full disk: HDF5 1.10
    // leaves a file whose close failed half torn down, and crashes on it when the program ends.
    const uint64_t estimate = 8 * indptr.size() + 4 * values.size() + 2 * values16.size() +
                              2 * indices16.size() + 4 * indices32.size() +
                              64 * uint64_t(barcodes.size() + longNames.size());
    // The step by which the in-memory file grows, kept between 1 MiB and 1 GiB. The estimate adds
    // up the array bytes and allows 64 per name; it need not be exact, as a larger file just grows
    // by further steps.
    const size_t increment = size_t(std::clamp<uint64_t>(estimate, 1 << 20, 1ull << 30));
    std::vector<char> image;
    // Stops the library from printing its own error stack; errors are reported through the text
    // that build returns.
    H5::Exception::dontPrint();
    // Returns an empty string on success and the error text otherwise. Library and standard
    // exceptions end here, so the caller has one result to test.
    auto build = [&]() -> QString {
        try {
            H5::H5Library::open();
            H5::FileAccPropList access;
            // The last argument turns off the backing store: the file lives in memory only, and
            // the name given below never appears on disk.
            H5Pset_fapl_core(access.getId(), increment, false);
            H5::H5File file("veltrano-export", H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT,
                            access);
            H5::Group group = file.createGroup(label.toStdString());
            // Item names are required by every reader, even when they are all empty.
            AddDataSetToGroupHDF5(group, "barcodes", barcodes, true);
            // The reader takes "genes" as the short names and "gene_names" as the long ones.
            AddDataSetToGroupHDF5(group, "genes", alternativeNames ? shortNames : longNames);
            // Without alternative names the long names are already stored under "genes", so no
            // second list is written.
            if (alternativeNames)
                AddDataSetToGroupHDF5(group, "gene_names", longNames);
            if (annotations)
                AddDataSetToGroupHDF5(group, "gene_anno", annotationTexts);
            AddDataSetToGroupHDF5(group, "indptr", indptr, H5::PredType::NATIVE_UINT64);
            if (narrowIndices)
                AddDataSetToGroupHDF5(group, "indices", indices16, H5::PredType::NATIVE_UINT16);
            else
                AddDataSetToGroupHDF5(group, "indices", indices32, H5::PredType::NATIVE_UINT32);
            if (reducedPrecision)
                AddDataSetToGroupHDF5(group, "data16", values16, H5::PredType::NATIVE_UINT16);
            else
                AddDataSetToGroupHDF5(group, "data", values, H5::PredType::NATIVE_FLOAT);

            // Category 0 is left out, so the "meta" group is made only when there is at least one
            // more.
            if (includeMetaData && metaData.size() > 1) {
                H5::Group meta = group.createGroup("meta");
                std::set<std::string> used;
                for (size_t c = 1; c < metaData.size(); ++c) {
                    const MetaDataCategory& category = metaData[c];
                    H5::Group variable = meta.createGroup(metaGroupName(category.name, used));
                    QStringList labels;
                    std::vector<uint8_t> colours;
                    colours.reserve(3 * points.size());
                    // Remembers each colour string once parsed, since many points can share a few
                    // colours.
                    QHash<QString, QRgb> parsed;
                    for (const PointRef& point : points) {
                        const auto& perFile = category.values;
                        // A category may have no values for a file or for its last rows. Such
                        // points get a default value instead of being skipped, so that labels and
                        // colours stay aligned with the rows.
                        const bool known = size_t(point.file) < perFile.size() &&
                                           point.row < perFile[size_t(point.file)].size();
                        const MetaDataValue value =
                            known ? perFile[size_t(point.file)][point.row] : MetaDataValue{};
                        labels.append(value.label);
                        auto found = parsed.find(value.color);
                        if (found == parsed.end())
                            found = parsed.insert(value.color, QColor(value.color).rgb());
                        // Three bytes per point in the order red, green, blue: point 2 has bytes 6
                        // to 8.
                        colours.push_back(uint8_t(qRed(*found)));
                        colours.push_back(uint8_t(qGreen(*found)));
                        colours.push_back(uint8_t(qBlue(*found)));
                    }
                    AddDataSetToGroupHDF5(variable, "l", labels);
                    AddDataSetToGroupHDF5(variable, "c", colours, H5::PredType::NATIVE_UINT8);
                    variable.close();
                }
                meta.close();
            }
            group.close();
            // The values are in the file now: their memory makes room for the file's image.
            std::vector<float>().swap(values);
            std::vector<uint16_t>().swap(values16);
            std::vector<uint16_t>().swap(indices16);
            std::vector<uint32_t>().swap(indices32);
            // Data may still sit in the library's caches; without the flush the image could lack
            // it.
            file.flush(H5F_SCOPE_GLOBAL);
            // With a null buffer the call only tells the size. The second call fills the buffer
            // and must report the same size, or the image is rejected.
            const ssize_t size = H5Fget_file_image(file.getId(), nullptr, 0);
            if (size < 0)
                return QStringLiteral("the file image could not be made");
            image.resize(size_t(size));
            if (H5Fget_file_image(file.getId(), image.data(), size_t(size)) != size)
                return QStringLiteral("the file image could not be made");
            // Closed here and not left to the destructor, so that a failure is thrown inside the
            // try block and becomes an error text.
            file.close();
            return QString();
        } catch (const H5::Exception& e) {
            return QString::fromStdString(e.getFuncName() + ": " + e.getDetailMsg());
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    };
    const QString problem = build();
    if (!problem.isEmpty())
        return report(problem);
    // A short write counts as a failure, so a partly written image is not reported as a success.
    const FileWriteResult written = writeFileSafely(path, [&](QIODevice& out) {
        return out.write(image.data(), qint64(image.size())) == qint64(image.size());
    });
    if (!written.ok())
        return report(written.reason);
    return true;
}
