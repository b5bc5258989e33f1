#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/Format.h"

namespace kestrova {
namespace {

// umask is read only by setting it. Outputs written side by side take turns here, or one
// could read the 0 that another has just set, keep it as the process's mask and make every
// later file writable by all.
mode_t CurrentUmask() {
    static std::mutex turns;
    std::lock_guard lock(turns);
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// mkstemp creates files readable by the owner only; a finished output gets the usual
// permissions of a new file.
void ApplyUmask(int fd) { fchmod(fd, 0666 & ~CurrentUmask()); }

}  // namespace

TOutputFile::TOutputFile(std::string fileName) : Target(std::move(fileName)) {
    std::string pattern = Target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) Fail(errno);
    Temporary = name.data();
    ApplyUmask(fd);
    File = fdopen(fd, "wb");
    if (!File) {
        int error = errno;
        close(fd);
        Fail(error);
    }
}

TOutputFile::~TOutputFile() {
    if (File) std::fclose(File);
    if (!Temporary.empty()) std::remove(Temporary.c_str());
}

void TOutputFile::Commit() {
    std::FILE* file = File;
    File = nullptr;
    errno = 0;
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) Fail(error ? error : EIO);
    if (std::rename(Temporary.c_str(), Target.c_str()) != 0) Fail(errno);
    Temporary.clear();
}

void TOutputFile::Fail(int error) const {
    throw EWriteError(Format("Cannot write %s: %s", {Target, std::strerror(error)}));
}

}  // namespace kestrova
