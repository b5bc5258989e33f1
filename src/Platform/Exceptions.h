#pragma once
// The exception classes of the component layer. Every failure in the library is an
// exception that carries a ready-formatted message for the user.
#include <exception>
#include <string>

namespace kestrova {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// A file whose contents are not a picture this class can read.
class EInvalidGraphic : public Exception { using Exception::Exception; };
// A stream delivered fewer bytes than a read asked for.
class EReadError : public Exception { using Exception::Exception; };
// A stream could not take the bytes written to it.
class EWriteError : public Exception { using Exception::Exception; };
// A file could not be opened.
class EFOpenError : public Exception { using Exception::Exception; };
// A text could not be converted to a number.
class EConvertError : public Exception { using Exception::Exception; };
// An operation that only a derived class provides was called on its base.
class EAbstractError : public Exception { using Exception::Exception; };
// A size the machine cannot (or will not) hold.
class EOutOfResources : public Exception { using Exception::Exception; };

}  // namespace kestrova
