/*
 * Implements the stream classes over stdio files, owned vectors and borrowed memory, plus
 * TStreamWindow for reading ranges by absolute offset. All three Seek methods share Resolve, which
 * clamps targets at zero and saturates at INT64_MAX instead of overflowing. Read and Write answer
 * short counts rather than failing; ReadBuffer and WriteBuffer turn a short count into an
 * exception. TStreamWindow uses StreamMemory to lend bytes in place from memory-held streams and
 * reads others into its own buffer.
 */
#include "Streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "Exceptions.h"
#include "Format.h"

namespace kestrova {

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A count of zero or less succeeds without calling Read.
    if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::Remaining() { return std::max<int64_t>(0, Size() - Position()); }

namespace {

int64_t Resolve(int64_t offset, SeekOrigin origin, int64_t position, int64_t size) {
    int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position : size;
    // Saturates instead of overflowing: from position 10 with SeekOrigin::Current, offset
    // INT64_MAX gives INT64_MAX. A negative target becomes 0, so Seek(-5, Beginning) lands at 0.
    if (offset > 0 && base > INT64_MAX - offset) return INT64_MAX;
    int64_t target = base + offset;
    return target < 0 ? 0 : target;
}

}  // namespace

// ReadOnly decides whether Size may trust fstat; Create opens with "w+b", which truncates or
// creates the file and still allows reading back.
TFileStream::TFileStream(const std::string& fileName, FileMode mode) : ReadOnly(mode == FileMode::OpenRead) {
    File = std::fopen(fileName.c_str(), mode == FileMode::OpenRead ? "rb" : "w+b");
    if (!File) throw EFOpenError(Format("Cannot open file %s", {fileName}));
}

TFileStream::~TFileStream() {
    if (File) std::fclose(File);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), File));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), File));
}

// Only a seek from the end asks for the size: finding it by seeking drops the read buffer,
// which every seek would otherwise pay for with a fresh read.
int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t here = ftello(File);
    // Position() takes this path, so asking for the position never seeks and never disturbs the
    // stdio buffer.
    if (origin == SeekOrigin::Current && offset == 0) return here;
    const int64_t target = Resolve(offset, origin, here, origin == SeekOrigin::End ? Size() : 0);
    // A failed fseeko is not reported; the answer is wherever stdio actually stands.
    fseeko(File, target, SEEK_SET);
    return ftello(File);
}

// A regular file opened for reading has no bytes waiting to be written: its size on disk is
// its size, asked without moving the position. Any other file is measured from its end.
int64_t TFileStream::Size() {
    struct stat status {};
    if (ReadOnly && fstat(fileno(File), &status) == 0 && S_ISREG(status.st_mode))
        return static_cast<int64_t>(status.st_size);
    off_t here = ftello(File);
    fseeko(File, 0, SEEK_END);
    off_t size = ftello(File);
    fseeko(File, here, SEEK_SET);
    return size;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    int64_t available = std::max<int64_t>(0, Size() - Pos);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n) std::memcpy(buffer, Bytes.data() + Pos, static_cast<size_t>(n));
    Pos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end zero-fills the gap: with Pos 10 in a 4-byte stream, writing 2 bytes
    // grows it to 12 with bytes 4 to 9 zero.
    size_t end = static_cast<size_t>(Pos + count);
    if (end > Bytes.size()) Bytes.resize(end);
    std::memcpy(Bytes.data() + Pos, buffer, static_cast<size_t>(count));
    Pos += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    Pos = Resolve(offset, origin, Pos, Size());
    return Pos;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    // Opens for reading; a short read raises EReadError, and Pos is reset only after a complete
    // read.
    TFileStream file(fileName);
    int64_t size = file.Size();
    Bytes.resize(static_cast<size_t>(size));
    file.ReadBuffer(Bytes.data(), size);
    Pos = 0;
}

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count) {
    int64_t available = std::max<int64_t>(0, Length - Pos);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n) std::memcpy(buffer, Data + Pos, static_cast<size_t>(n));
    Pos += n;
    return n;
}

// Writes are refused by answering 0, which WriteBuffer turns into EWriteError.
int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    Pos = Resolve(offset, origin, Pos, Length);
    return Pos;
}

const uint8_t* StreamMemory(TStream& stream) {
    if (auto* view = dynamic_cast<TReadOnlyMemoryStream*>(&stream)) return view->Memory();
    // A vector's data pointer stays valid only until that vector is resized, so a later Write that
    // grows the stream moves it.
    if (auto* owned = dynamic_cast<TMemoryStream*>(&stream)) return owned->Data().data();
    return nullptr;
}

TStreamWindow::TStreamWindow(TStream& stream)
    : Stream(stream), Memory(StreamMemory(stream)), FSize(std::max<int64_t>(stream.Size(), 0)) {}

uint64_t TStreamWindow::Existing(uint64_t offset, uint64_t count) const {
    const auto size = static_cast<uint64_t>(FSize);
    // Checking the offset first keeps the unsigned subtraction from wrapping: size 100, offset 90,
    // count 50 gives 10; offset 100 gives 0.
    return offset >= size ? 0 : std::min(count, size - offset);
}

std::span<const uint8_t> TStreamWindow::ReadRange(uint64_t offset, uint64_t count) {
    const uint64_t n = Existing(offset, count);
    if (n == 0) return {};
    if (Memory) {
        // Moves the position as a copying read would, so sequential reads after the range continue
        // past it.
        Stream.SetPosition(static_cast<int64_t>(offset + n));
        return {Memory + offset, static_cast<size_t>(n)};
    }
    if (Buffer.size() < n) Buffer.resize(static_cast<size_t>(n));
    // The buffer only grows, and the span's length is what Read actually delivered, which may be
    // short of n.
    return {Buffer.data(), ReadInto(offset, Buffer.data(), static_cast<size_t>(n))};
}

size_t TStreamWindow::ReadInto(uint64_t offset, void* target, size_t count) {
    const auto n = static_cast<size_t>(Existing(offset, count));
    if (n == 0) return 0;
    if (Memory) {
        std::memcpy(target, Memory + offset, n);
        Stream.SetPosition(static_cast<int64_t>(offset + n));
        return n;
    }
    Stream.SetPosition(static_cast<int64_t>(offset));
    // A negative Read result counts as zero bytes.
    return static_cast<size_t>(std::max<int64_t>(Stream.Read(target, static_cast<int64_t>(n)), 0));
}

}  // namespace kestrova
