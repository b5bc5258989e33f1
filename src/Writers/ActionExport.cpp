/*
 * Validates an export request, renders the action once, and writes it as an animated GIF, an
 * animated WebP, or a PNG sprite sheet with a JSON file beside it. Every file goes through
 * TOutputFile and is committed only after all writing has succeeded; the sheet is committed before
 * its JSON, and the sheet is removed again if the JSON commit fails.
 */
#include "ActionExport.h"

#include <cstdio>

#include "GifWriter.h"
#include "OutputFile.h"
#include "Platform/Format.h"
#include "Platform/Picture.h"
#include "SpriteSheetWriter.h"
#include "WebPWriter.h"

namespace kestrova {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void WriteText(const std::string& text, std::FILE* file) {
    // A short write of any length raises EWriteError, which WriteThrough prefixes with the file
    // name.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) throw EWriteError("the JSON could not be written");
}

// Raises EWriteError "Cannot write OUT: reason" for a writer's failure.
template <typename Write>
void WriteThrough(TOutputFile& output, Write write) {
    try {
        write(output.Stream());
    } catch (const EWriteError& e) {
        // Only EWriteError gains the output name; any other exception passes unchanged.
        throw EWriteError(Format("Cannot write %s: %s", {output.FileName(), e.Message}));
    }
}

}  // namespace

std::optional<ExportFormat> ExportFormatForFileName(const std::string& fileName) {
    const std::string extension = Lower(ExtractFileExtension(fileName));
    if (extension == "gif") return ExportFormat::Gif;
    if (extension == "webp") return ExportFormat::WebP;
    if (extension == "png") return ExportFormat::Sheet;
    // Any other extension, or none, gives nullopt, which ExportAction refuses.
    return std::nullopt;
}

std::string SheetJsonFileName(const std::string& sheetName) {
    const size_t dot = sheetName.rfind('.');
    const size_t slash = sheetName.rfind('/');
    // A dot inside a directory name is no extension: "out.d/sheet" becomes "out.d/sheet.json" and
    // "a/s.png" becomes "a/s.json".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? sheetName.substr(0, dot) : sheetName) + ".json";
}

std::vector<std::string> ExportAction(const TExportRequest& request) {
    const std::optional<ExportFormat> format = ExportFormatForFileName(request.Output);
    if (!format) throw EActionRequest("OUT must end in .gif, .webp or .png: " + request.Output);
    // Checked before RenderAction runs, so a refused request renders nothing.
    if (request.DelayMs < MinExportDelay || request.DelayMs > MaxExportDelay)
        throw EActionRequest(Format("the delay must be %d to %d ms, not %d", {MinExportDelay, MaxExportDelay, request.DelayMs}));
    if (request.Columns < 0) throw EActionRequest(Format("the columns must be 1 or more, not %d", {request.Columns}));

    const TActionRender render =
        RenderAction({request.ArtIni, request.FrameFile, request.Action, request.Magnify, request.ButtonFace});
    // The output is opened only after rendering has succeeded, so a render failure opens no file.
    TOutputFile output(request.Output);
    std::optional<TOutputFile> jsonOutput;
    switch (*format) {
        case ExportFormat::Gif:
            WriteThrough(output, [&](std::FILE* file) { WriteAnimatedGif(render, request.DelayMs, file); });
            break;
        case ExportFormat::WebP:
            WriteThrough(output, [&](std::FILE* file) { WriteAnimatedWebP(render, request.DelayMs, file); });
            break;
        case ExportFormat::Sheet: {
            // The JSON text is built before either file is written, so a failure here leaves both
            // unwritten.
            const std::string json = SpriteSheetJson(render, request.Columns, request.DelayMs);
            WriteThrough(output, [&](std::FILE* file) { WriteSpriteSheet(render, request.Columns, file); });
            // The JSON file is opened only after the sheet has been fully written.
            jsonOutput.emplace(SheetJsonFileName(request.Output));
            WriteThrough(*jsonOutput, [&](std::FILE* file) { WriteText(json, file); });
            break;
        }
    }
    output.Commit();
    if (jsonOutput) {
        // A sheet without its JSON is no export: the sheet goes again when the JSON fails.
        try {
            jsonOutput->Commit();
        } catch (...) {
            std::remove(request.Output.c_str());
            throw;
        }
    }
    return render.Warnings;
}

}  // namespace kestrova
