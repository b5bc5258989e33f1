/*
 * Default TGraphic behaviour: files load and save through a TFileStream, while saving and
 * assigning raise EInvalidGraphic until a derived class overrides them.
 */
#include "Graphic.h"

#include "Exceptions.h"
#include "Format.h"
#include "Streams.h"

namespace kestrova {

void TGraphic::SaveToStream(TStream&) {
    // ClassType is virtual, so the message names the derived class.
    throw EInvalidGraphic(Format("%s pictures cannot be saved", {std::string(ClassType().Name)}));
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, FileMode::Create);
    SaveToStream(stream);
}

void TGraphic::Assign(const TGraphic& source) {
    throw EInvalidGraphic(Format("Cannot assign a %s to a %s",
                                 {std::string(source.ClassType().Name), std::string(ClassType().Name)}));
}

}  // namespace kestrova
