#pragma once
// TOutputFile: a file written under a temporary name beside its target and renamed into
// place only when complete, so that a failed write leaves nothing behind.
#include <cstdio>
#include <string>

namespace kestrova {

class TOutputFile {
public:
    // Creates the temporary file; raises EWriteError when it cannot.
    explicit TOutputFile(std::string fileName);
    // Removes the temporary file unless Commit succeeded.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    std::FILE* Stream() const { return File; }
    const std::string& FileName() const { return Target; }
    // Flushes, closes and renames the file to its target; raises EWriteError on failure.
    void Commit();
    // Raises EWriteError naming the target and the system's reason.
    [[noreturn]] void Fail(int error) const;

private:
    std::string Target;
    std::string Temporary;
    std::FILE* File = nullptr;
};

}  // namespace kestrova
