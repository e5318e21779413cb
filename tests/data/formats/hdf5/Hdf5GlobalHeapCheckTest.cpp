/*
 * Writes eight variable-length strings with the HDF5 library, overwrites chosen bytes of the
 * finished file, and checks that the heap check and the string reader agree on whether it can be
 * read. Each case runs in a fixed order: writeNames() creates and closes the file, damage() edits
 * its raw bytes, and the file is then reopened read-only. The element offset returned by the first
 * step tells the second where to patch. A sound file must give back kNames, a damaged one a
 * specific message and no strings.
 */
#include "data/formats/hdf5/Hdf5GlobalHeapCheck.h"
#include "data/formats/hdf5/Hdf5Readers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class Layout { Contiguous, AfterUserBlock, Chunked, ShuffledAndDeflated, Compact };
enum class Damage { None, ElementIndex, ObjectIndex, ObjectSize, CollectionSize };

const std::vector<std::string> kNames = {"gene0", "gene1", "gene2", "gene3",
                                         "gene4", "gene5", "gene6", "gene7"};

// Writes the names as variable-length strings with the library; returns the file offset of the
// stored elements for contiguous storage.
haddr_t writeNames(const std::string& path, Layout layout)
{
    H5::FileCreatPropList fileProperties;
    if (layout == Layout::AfterUserBlock)
        fileProperties.setUserblock(512);
    // The file and its handles close when the function returns, so damage() afterwards edits a
    // complete file that the library no longer holds open.
    H5::H5File file(path, H5F_ACC_TRUNC, fileProperties);
    H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
    const hsize_t count = kNames.size();
    H5::DataSpace space(1, &count);
    H5::DSetCreatPropList properties;
    // Eight names in chunks of three make three chunks, the last with two names and one unused
    // element.
    const hsize_t chunk = 3; // the last chunk reaches beyond the data set
    if (layout == Layout::Chunked || layout == Layout::ShuffledAndDeflated)
        properties.setChunk(1, &chunk);
    if (layout == Layout::ShuffledAndDeflated) {
        properties.setShuffle();
        properties.setDeflate(6);
    }
    if (layout == Layout::Compact)
        properties.setLayout(H5D_COMPACT);
    H5::DataSet set = file.createDataSet("names", type, space, properties);
    std::vector<const char*> pointers;
    for (const std::string& n : kNames)
        pointers.push_back(n.c_str());
    set.write(pointers.data(), type);
    file.flush(H5F_SCOPE_GLOBAL);
    // Chunked storage has no single offset, so the result is used just by the cases that patch an
    // element, and those are contiguous.
    return H5Dget_offset(set.getId());
}

// Stores the low `width` bytes of the value in little-endian order, as HDF5 does: 900 in two bytes
// becomes 0x84 0x03.
void patch(QByteArray& bytes, qint64 at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[int(at) + i] = char((value >> (8 * i)) & 0xff);
}

void damage(const QString& path, Damage damage, haddr_t elements)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int heap = bytes.indexOf("GCOL");
    ASSERT_GE(heap, 0);
    // The collection's objects follow its 16-byte header; each has a 16-byte header and its
    // five bytes padded to eight, in no particular order.
    int third = heap + 16;
    // An object takes 16 + 8 = 24 bytes, so the search steps by 24 and gives up after eight
    // objects.
    while (bytes.mid(third + 16, 5) != "gene2") {
        third += 24;
        ASSERT_LT(third, heap + 16 + 8 * 24);
    }
    switch (damage) {
    case Damage::None:
        break;
    case Damage::ElementIndex: // the third string points to an object the heap does not hold
        // An element is a 4-byte length, an 8-byte collection address and a 4-byte object index.
        // The third element starts at 32 and its index at 32 + 12 = 44.
        patch(bytes, qint64(elements) + 2 * 16 + 12, 70000, 4);
        break;
    case Damage::ObjectIndex: // the heap renumbers the object "gene2" points to
        patch(bytes, third, 900, 2);
        break;
    case Damage::ObjectSize: // larger than its string, within the same padding
        // Seven still rounds up to eight, so the next object stays where it was and the size is
        // the one thing that disagrees.
        patch(bytes, third + 8, 7, 8);
        break;
    case Damage::CollectionSize:
        // The collection's size field follows its signature and version bytes. Twice the file's
        // length cannot fit, wherever the collection starts.
        patch(bytes, heap + 8, uint64_t(bytes.size()) * 2, 8);
        break;
    }
    file.seek(0);
    file.write(bytes);
}

TEST(Hdf5GlobalHeapCheckTest, StringsAreReadOnlyWhenEveryHeapReferenceIsSound)
{
    struct Case
    {
        Layout layout;
        Damage damage;
        const char* refusal; // part of the message; none for a sound data set
    };
    const Case cases[] = {
        {Layout::Contiguous, Damage::None, nullptr},
        {Layout::AfterUserBlock, Damage::None, nullptr},
        {Layout::Chunked, Damage::None, nullptr},
        {Layout::ShuffledAndDeflated, Damage::None, nullptr},
        {Layout::Contiguous, Damage::ElementIndex, "heap object 70000, which its heap"},
        {Layout::AfterUserBlock, Damage::ElementIndex, "heap object 70000, which its heap"},
        {Layout::Contiguous, Damage::ObjectIndex, "which its heap collection does not hold"},
        {Layout::Chunked, Damage::ObjectIndex, "which its heap collection does not hold"},
        {Layout::ShuffledAndDeflated, Damage::ObjectIndex, "which its heap collection does not hold"},
        {Layout::Chunked, Damage::ObjectSize, "a string of 5 bytes refers to a heap object of 7"},
        {Layout::Contiguous, Damage::CollectionSize, "which the file does not hold"},
        {Layout::Compact, Damage::None, "not in contiguous or chunked storage"},
    };
    H5::Exception::dontPrint();
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("names-%1.h5").arg(n++));
        const haddr_t elements = writeNames(path.toStdString(), c.layout);
        damage(path, c.damage, elements);
        // The counter has already been raised, so "case 1" in a failure report is names-0.h5.
        SCOPED_TRACE("case " + std::to_string(n));

        H5::H5File file(path.toStdString(), H5F_ACC_RDONLY);
        H5::DataSet set = file.openDataSet("names");
        std::string message;
        try {
            // Other exception types are not caught here and would fail the test, so a refusal has
            // to be an out_of_range.
            checkGlobalHeapReferences(set, "names");
        } catch (const std::out_of_range& e) {
            message = e.what();
        }
        QStringList names;
        // The reader reports the same damage by returning false with an empty list, not by
        // throwing.
        const bool read = readStringDataSetHDF5(file.openGroup("/"), "names", names);
        if (!c.refusal) {
            EXPECT_EQ(message, "");
            ASSERT_TRUE(read);
            ASSERT_EQ(names.size(), int(kNames.size()));
            for (size_t i = 0; i < kNames.size(); ++i)
                EXPECT_EQ(names[int(i)].toStdString(), kNames[i]);
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_EQ(message.rfind("problem reading names: ", 0), 0u) << message;
            EXPECT_FALSE(read);
            EXPECT_TRUE(names.isEmpty());
        }
    }
}

} // namespace
