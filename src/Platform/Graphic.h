#pragma once
// TGraphic: the base of every picture the container can hold, and the class references
// the format registry stores.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Colors.h"

namespace kestrova {

class TGraphic;
class TStream;

// A class reference: which class reads a format, how to make one, and its base class
// (the registry removes a class together with every class derived from it).
struct TGraphicClass {
    std::string_view Name;
    const TGraphicClass* Parent;
    std::unique_ptr<TGraphic> (*Create)();

    bool InheritsFrom(const TGraphicClass& other) const {
        for (const TGraphicClass* c = this; c; c = c->Parent)
            if (c == &other) return true;
        return false;
    }
};

enum class TProgressStage : uint8_t { ProgressStarting = 0, ProgressRunning = 1, ProgressEnding = 2 };

using TProgressEvent = std::function<void(TGraphic& sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& r, const std::string& msg)>;

class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual const TGraphicClass& ClassType() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }

    // Decodes the picture at the stream's position.
    virtual void LoadFromStream(TStream& stream) = 0;
    // Writes the picture; classes that cannot write raise EInvalidGraphic.
    virtual void SaveToStream(TStream& stream);
    // Opens the file for reading and loads it; classes may look beside it for more files.
    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);
    // Copies another picture into this one; raises EInvalidGraphic when it cannot.
    virtual void Assign(const TGraphic& source);

    TProgressEvent OnProgress;

protected:
    void Progress(TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                  const std::string& msg) {
        if (OnProgress) OnProgress(*this, stage, percentDone, redrawNow, r, msg);
    }
};

// Declares the class reference of a graphic class: `static const TGraphicClass& Class();`
// and the override of ClassType.
#define KESTROVA_GRAPHIC_CLASS(Type)                                      \
public:                                                                   \
    static const ::kestrova::TGraphicClass& Class();                      \
    const ::kestrova::TGraphicClass& ClassType() const override { return Class(); }

// Defines the class reference in the class's source file.
#define KESTROVA_DEFINE_GRAPHIC_CLASS(Type, ParentClass)                                        \
    const ::kestrova::TGraphicClass& Type::Class() {                                            \
        static const ::kestrova::TGraphicClass info{                                            \
            #Type, ParentClass,                                                                 \
            []() -> std::unique_ptr<::kestrova::TGraphic> { return std::make_unique<Type>(); }}; \
        return info;                                                                            \
    }

}  // namespace kestrova
