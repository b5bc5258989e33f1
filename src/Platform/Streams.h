#pragma once
// Byte streams: a file on disk or a block of memory, read and written with a position.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to `count` bytes and answers how many arrived.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to `count` bytes and answers how many were taken.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position and answers the new one; a position outside 0..Size is clamped
    // for reading streams and extends a memory stream only when written.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }
    // Reads exactly `count` bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* buffer, int64_t count);
    // Writes exactly `count` bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, int64_t count);
    // Bytes between the position and the end, never negative.
    int64_t Remaining();
};

// Opening modes of a file stream.
enum class FileMode { OpenRead, Create };

class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file %s" when the file cannot be opened.
    TFileStream(const std::string& fileName, FileMode mode = FileMode::OpenRead);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;

private:
    std::FILE* File = nullptr;
    bool ReadOnly;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(Bytes.size()); }

    void LoadFromFile(const std::string& fileName);
    const std::vector<uint8_t>& Data() const { return Bytes; }
    std::vector<uint8_t>& Data() { return Bytes; }

private:
    std::vector<uint8_t> Bytes;
    int64_t Pos = 0;
};

// A read-only view of bytes owned elsewhere: decoding from memory without a copy.
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, int64_t size)
        : Data(static_cast<const uint8_t*>(data)), Length(size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return Length; }
    const uint8_t* Memory() const { return Data; }

private:
    const uint8_t* Data;
    int64_t Length;
    int64_t Pos = 0;
};

// The first byte of the stream's memory, or nullptr for streams that are not held in memory
// (files). The stream's Size() bytes are readable from there.
const uint8_t* StreamMemory(TStream& stream);

// Byte ranges of a stream taken by offset (from the stream's start), each at most the bytes
// asked for that the stream holds: a range that starts at or past the end is empty, one that
// runs past the end is cut there. A header may claim any length; only the bytes that exist
// are read, and each range is read once. A stream held in memory lends its bytes in place;
// from any other stream a range is read into a buffer the window keeps from call to call, so
// a span it answers stays valid until the next ReadRange. The stream's size is taken once,
// when the window is made; each read leaves the stream's position after the bytes it read.
class TStreamWindow {
public:
    explicit TStreamWindow(TStream& stream);

    int64_t Size() const { return FSize; }
    // How many of `count` bytes at `offset` exist.
    uint64_t Existing(uint64_t offset, uint64_t count) const;
    // The bytes of the range that exist.
    std::span<const uint8_t> ReadRange(uint64_t offset, uint64_t count);
    // Copies the bytes of the range that exist to `target` (room for `count` bytes) and
    // answers how many that were.
    size_t ReadInto(uint64_t offset, void* target, size_t count);

private:
    TStream& Stream;
    const uint8_t* Memory;
    int64_t FSize;
    std::vector<uint8_t> Buffer;
};

}  // namespace kestrova
