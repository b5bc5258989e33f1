// formats: the picture container's registry and its open-dialog filter.
#include "Commands.h"
#include "Platform/Picture.h"

namespace kestrova::cli {

void RunFormats(TCommandContext& context) {
    const PictureFormatRegistry& registry = PictureFormatRegistry::Instance();
    for (const TPictureFormatEntry& entry : registry.Entries())
        context.Out << entry.Extension << '\t' << entry.Description << '\t' << entry.GraphicClass->Name << '\n';
    context.Out << registry.FilterString() << '\n';
}

}  // namespace kestrova::cli
