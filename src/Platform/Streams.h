#pragma once
// Byte streams: a file on disk or a block of memory, read and written with a position.
#include <cstdint>
#include <cstdio>
#include <memory>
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

}  // namespace kestrova
