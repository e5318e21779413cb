#include "data/formats/hdf5/Hdf5GlobalHeapCheck.h"

#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& why)
{
    throw std::out_of_range("problem reading " + name + ": " + why);
}

// An identifier of the HDF5 library closed with its own function.
class Handle
{
public:
    Handle(hid_t id, herr_t (*close)(hid_t)) : m_id(id), m_close(close) {}
    ~Handle()
    {
        if (m_id >= 0)
            m_close(m_id);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    hid_t get() const { return m_id; }
    bool valid() const { return m_id >= 0; }

private:
    hid_t m_id;
    herr_t (*m_close)(hid_t);
};

// Little-endian unsigned number of `bytes` bytes, as the file format stores addresses and sizes.
uint64_t decode(const unsigned char* p, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

// The file's bytes, read beside the library.
class RawFile
{
public:
    RawFile(const H5::DataSet& dataSet, const std::string& name)
    {
        Handle file(H5Iget_file_id(dataSet.getId()), H5Fclose);
        if (!file.valid())
            refuse(name, "its file cannot be found");
        const ssize_t length = H5Fget_name(file.get(), nullptr, 0);
        if (length <= 0)
            refuse(name, "its file has no name");
        std::string path(size_t(length) + 1, '\0');
        H5Fget_name(file.get(), path.data(), path.size());
        path.resize(size_t(length));
        hsize_t size = 0;
        if (H5Fget_filesize(file.get(), &size) < 0)
            refuse(name, "its file's size cannot be read");
        m_size = size;

        Handle creation(H5Fget_create_plist(file.get()), H5Pclose);
        size_t addressBytes = 0, lengthBytes = 0;
        hsize_t userBlock = 0;
        if (!creation.valid() || H5Pget_sizes(creation.get(), &addressBytes, &lengthBytes) < 0 ||
            H5Pget_userblock(creation.get(), &userBlock) < 0)
            refuse(name, "its file's layout cannot be read");
        if (addressBytes < 2 || addressBytes > 8 || lengthBytes < 2 || lengthBytes > 8)
            refuse(name, "its file's addresses are neither 2 nor up to 8 bytes long");
        m_addressBytes = addressBytes;
        m_lengthBytes = lengthBytes;
        m_base = userBlock; // addresses count from the superblock, which follows the user block

        m_stream.open(path, std::ios::binary);
        if (!m_stream)
            refuse(name, "its file cannot be opened beside the library");
    }

    size_t addressBytes() const { return m_addressBytes; }
    size_t lengthBytes() const { return m_lengthBytes; }

    // `count` bytes at a file address (relative to the superblock), or false when the file
    // does not hold them.
    bool read(uint64_t address, uint64_t count, std::vector<unsigned char>& out)
    {
        const uint64_t offset = address + m_base;
        if (offset < address || offset > m_size || count > m_size - offset)
            return false;
        out.resize(size_t(count));
        m_stream.clear();
        m_stream.seekg(std::streamoff(offset));
        m_stream.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
        return bool(m_stream);
    }

    // Bytes at an absolute offset, as H5Dget_offset gives them.
    bool readAbsolute(uint64_t offset, uint64_t count, std::vector<unsigned char>& out)
    {
        if (offset < m_base)
            return false;
        return read(offset - m_base, count, out);
    }

private:
    std::ifstream m_stream;
    uint64_t m_size = 0;
    uint64_t m_base = 0;
    size_t m_addressBytes = 8;
    size_t m_lengthBytes = 8;
};

// The objects of the heap collections met so far, index to data size, or none for a collection
// that is not sound.
class HeapCollections
{
public:
    HeapCollections(RawFile& file, const std::string& name) : m_file(file), m_name(name) {}

    void checkReference(uint64_t address, uint64_t index, uint64_t length)
    {
        const std::unordered_map<uint64_t, uint64_t>& objects = collection(address);
        const auto found = objects.find(index);
        if (found == objects.end())
            refuse(m_name, "a string refers to heap object " + std::to_string(index) +
                               ", which its heap collection does not hold");
        if (found->second != length)
            refuse(m_name, "a string of " + std::to_string(length) + " bytes refers to a heap "
                           "object of " + std::to_string(found->second) + " bytes");
    }

private:
    const std::unordered_map<uint64_t, uint64_t>& collection(uint64_t address)
    {
        const auto known = m_collections.find(address);
        if (known != m_collections.end())
            return known->second;
        return m_collections[address] = parse(address);
    }

    // Walks the collection the way the library does when it loads one, and refuses any object
    // the library would take from outside it.
    std::unordered_map<uint64_t, uint64_t> parse(uint64_t address)
    {
        const size_t lengthBytes = m_file.lengthBytes();
        const uint64_t headerBytes = 8 + lengthBytes; // "GCOL", version, reserved, size
        const uint64_t objectHeaderBytes = 8 + lengthBytes; // index, references, reserved, size
        std::vector<unsigned char> bytes;
        if (!m_file.read(address, headerBytes, bytes) ||
            std::string(bytes.begin(), bytes.begin() + 4) != "GCOL" || bytes[4] != 1)
            refuse(m_name, "a string refers to a heap collection the file does not hold");
        const uint64_t size = decode(bytes.data() + 8, lengthBytes);
        if (size < headerBytes || !m_file.read(address, size, bytes))
            refuse(m_name, "a heap collection claims " + std::to_string(size) +
                               " bytes, which the file does not hold");

        std::unordered_map<uint64_t, uint64_t> objects;
        uint64_t position = headerBytes;
        while (position < size) {
            if (size - position < objectHeaderBytes)
                break; // too little for another object: free space
            const unsigned char* object = bytes.data() + position;
            const uint64_t index = decode(object, 2);
            const uint64_t dataBytes = decode(object + 8, lengthBytes);
            // A stored object takes its header and its data padded to eight bytes; the free
            // space (index 0) says its whole size, header included.
            uint64_t need = dataBytes;
            if (index > 0) {
                if (dataBytes > size)
                    need = size; // runs past the end in any case
                else
                    need = objectHeaderBytes + ((dataBytes + 7) / 8) * 8;
            } else if (need < objectHeaderBytes) {
                refuse(m_name, "a heap collection's free space is smaller than its own header");
            }
            if (need > size - position)
                refuse(m_name, "a heap object runs past the end of its collection");
            if (index > 0)
                objects[index] = dataBytes;
            position += need;
        }
        return objects;
    }

    RawFile& m_file;
    const std::string& m_name;
    std::map<uint64_t, std::unordered_map<uint64_t, uint64_t>> m_collections;
};

// Checks the references of `elements` stored elements starting at data set element `first`,
// skipping those beyond the data set's extent (the end of the last chunk).
void checkElements(const std::vector<unsigned char>& raw, uint64_t first, uint64_t extent,
                   size_t elementBytes, RawFile& file, HeapCollections& heaps)
{
    const size_t addressBytes = file.addressBytes();
    const uint64_t elements = raw.size() / elementBytes;
    for (uint64_t i = 0; i < elements && first + i < extent; ++i) {
        const unsigned char* element = raw.data() + i * elementBytes;
        const uint64_t length = decode(element, 4);
        const uint64_t address = decode(element + 4, addressBytes);
        const uint64_t index = decode(element + 4 + addressBytes, 4);
        if (address == 0 || length == 0)
            continue; // no string; the library does not look into the heap for it
        heaps.checkReference(address, index, length);
    }
}

// A data set in an in-memory file with the chunk size of the one checked and the filters one of
// its chunks went through (a filter whose bit is set in the chunk's mask was skipped when it was
// written), whose elements are opaque bytes: a stored chunk written into it raw and read back
// comes out unfiltered by the library's own filters. Only the filters that cannot depend on the
// element type are applied here; the shuffle's element width is the one it was written with.
class ChunkDecoder
{
public:
    ChunkDecoder(hid_t creation, unsigned filterMask, uint64_t chunkBytes, size_t elementBytes,
                 const std::string& name)
    {
        Handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        if (!properties.valid())
            refuse(name, "its chunks cannot be unpacked");
        uint64_t width = elementBytes;
        const int filters = H5Pget_nfilters(creation);
        for (int f = 0; f < filters && f < 32; ++f) {
            if (filterMask & (1u << f))
                continue;
            unsigned flags = 0, values[8] = {};
            size_t valueCount = 8;
            unsigned config = 0;
            char filterName[64] = {};
            const H5Z_filter_t filter = H5Pget_filter2(creation, unsigned(f), &flags, &valueCount,
                                                       values, sizeof filterName, filterName,
                                                       &config);
            if (filter == H5Z_FILTER_SHUFFLE) {
                if (valueCount != 1 || values[0] == 0 || chunkBytes % values[0] != 0)
                    refuse(name, "its chunks were shuffled in a way that cannot be undone");
                width = values[0];
            } else if (filter != H5Z_FILTER_DEFLATE && filter != H5Z_FILTER_FLETCHER32) {
                refuse(name, "its chunks use a filter that cannot be applied to its strings here");
            }
            if (valueCount > 8 ||
                H5Pset_filter(properties.get(), filter, flags, valueCount, values) < 0)
                refuse(name, "its chunks use a filter that cannot be applied here");
        }
        if (chunkBytes % width != 0)
            refuse(name, "a chunk of its strings has the wrong size");
        hsize_t elements = chunkBytes / width;
        m_bytes = chunkBytes;

        Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        if (!access.valid() || H5Pset_fapl_core(access.get(), 1 << 16, 0) < 0)
            refuse(name, "its chunks cannot be unpacked");
        m_file.reset(new Handle(
            H5Fcreate("chunk-decoder", H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose));
        m_type.reset(new Handle(H5Tcreate(H5T_OPAQUE, size_t(width)), H5Tclose));
        Handle space(H5Screate_simple(1, &elements, nullptr), H5Sclose);
        if (!m_file->valid() || !m_type->valid() || !space.valid() ||
            H5Pset_chunk(properties.get(), 1, &elements) < 0)
            refuse(name, "its chunks cannot be unpacked");
        m_set.reset(new Handle(H5Dcreate2(m_file->get(), "chunk", m_type->get(), space.get(),
                                          H5P_DEFAULT, properties.get(), H5P_DEFAULT),
                               H5Dclose));
        if (!m_set->valid())
            refuse(name, "its chunks cannot be unpacked");
    }

    bool unpack(const std::vector<unsigned char>& stored, std::vector<unsigned char>& out)
    {
        const hsize_t origin = 0;
        if (H5Dwrite_chunk(m_set->get(), H5P_DEFAULT, 0, &origin, stored.size(),
                           stored.data()) < 0)
            return false;
        out.resize(size_t(m_bytes));
        return H5Dread(m_set->get(), m_type->get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) >=
               0;
    }

private:
    uint64_t m_bytes = 0;
    std::unique_ptr<Handle> m_file;
    std::unique_ptr<Handle> m_type;
    std::unique_ptr<Handle> m_set;
};

} // namespace

void checkGlobalHeapReferences(const H5::DataSet& dataSet, const std::string& name)
{
    const H5::DataSpace space = dataSet.getSpace();
    if (space.getSimpleExtentNdims() != 1)
        refuse(name, "its strings are not one-dimensional");
    hsize_t extent = 0;
    space.getSimpleExtentDims(&extent);
    if (extent == 0)
        return;

    RawFile file(dataSet, name);
    HeapCollections heaps(file, name);
    // A stored element: the string's length (4 bytes), the collection's address, the index.
    const size_t elementBytes = 4 + file.addressBytes() + 4;
    const H5::DSetCreatPropList creation = dataSet.getCreatePlist();

    switch (creation.getLayout()) {
    case H5D_CONTIGUOUS: {
        if (creation.getExternalCount() > 0)
            refuse(name, "its values are stored outside the file");
        const haddr_t offset = H5Dget_offset(dataSet.getId());
        if (offset == HADDR_UNDEF)
            return; // nothing written yet: every element is empty
        std::vector<unsigned char> raw;
        if (extent > std::numeric_limits<uint64_t>::max() / elementBytes ||
            !file.readAbsolute(offset, extent * elementBytes, raw))
            refuse(name, "its strings lie beyond the end of the file");
        checkElements(raw, 0, extent, elementBytes, file, heaps);
        return;
    }
    case H5D_CHUNKED: {
        hsize_t chunkElements = 0;
        if (creation.getChunk(1, &chunkElements) != 1 || chunkElements == 0 ||
            chunkElements > (uint64_t(1) << 32) / elementBytes)
            refuse(name, "its chunks have no usable shape");
        hsize_t chunks = 0;
        if (H5Dget_num_chunks(dataSet.getId(), space.getId(), &chunks) < 0)
            refuse(name, "its chunks cannot be listed");
        const uint64_t chunkBytes = chunkElements * elementBytes;
        std::map<unsigned, std::unique_ptr<ChunkDecoder>> decoders; // by filter mask
        std::vector<unsigned char> stored, raw;
        const int filters = creation.getNfilters();
        for (hsize_t c = 0; c < chunks; ++c) {
            hsize_t origin = 0, storedBytes = 0;
            unsigned filterMask = 0;
            haddr_t address = HADDR_UNDEF;
            if (H5Dget_chunk_info(dataSet.getId(), space.getId(), c, &origin, &filterMask,
                                  &address, &storedBytes) < 0 ||
                !file.readAbsolute(address, storedBytes, stored))
                refuse(name, "a chunk of its strings lies beyond the end of the file");
            if (filters == 0 || (filters < 32 && filterMask == (1u << filters) - 1)) {
                if (storedBytes != chunkBytes)
                    refuse(name, "a chunk of its strings has the wrong size");
                raw.swap(stored);
            } else {
                std::unique_ptr<ChunkDecoder>& decoder = decoders[filterMask];
                if (!decoder)
                    decoder.reset(new ChunkDecoder(creation.getId(), filterMask, chunkBytes,
                                                   elementBytes, name));
                if (!decoder->unpack(stored, raw))
                    refuse(name, "a chunk of its strings cannot be unpacked");
            }
            checkElements(raw, origin, extent, elementBytes, file, heaps);
        }
        return;
    }
    default:
        refuse(name, "its strings are kept where they cannot be checked (not in contiguous or "
                     "chunked storage)");
    }
}
