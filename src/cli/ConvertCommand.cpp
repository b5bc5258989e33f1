// convert: decode pictures and write them as PNG, PAM, PPM or Targa, one file or a batch of
// files into a folder in parallel jobs.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "Commands.h"
#include "Platform/Exceptions.h"
#include "Platform/Format.h"
#include "PictureLoading.h"
#include "WarningCapture.h"
#include "Writers/ImageWriters.h"

namespace kestrova::cli {
namespace {

constexpr const char* NotEnoughMemory = "not enough memory";

struct TConversion {
    std::string Input;
    std::string Output;
};

std::vector<TConversion> PlanConversions(const TConvertFilesOptions& options) {
    std::vector<TConversion> conversions;
    for (const std::string& input : options.Files) {
        std::filesystem::path output = std::filesystem::path(options.Folder) / std::filesystem::path(input).stem();
        conversions.push_back({input, output.string() + "." + OutputFormatExtension(options.Format)});
    }
    return conversions;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The reasons to refuse the whole batch: outputs that several files would write, and files
// that their own output would replace.
std::vector<std::string> Refusals(const std::vector<TConversion>& conversions) {
    std::vector<std::pair<std::string, std::vector<std::string>>> outputs;
    std::unordered_map<std::string, size_t> indexOfOutput;
    for (const TConversion& c : conversions) {
        auto [it, added] = indexOfOutput.try_emplace(c.Output, outputs.size());
        if (added) outputs.push_back({c.Output, {}});
        outputs[it->second].second.push_back(c.Input);
    }
    std::vector<std::string> refusals;
    for (const auto& [output, inputs] : outputs) {
        std::error_code ignored;
        if (inputs.size() > 1)
            refusals.push_back(Format("%s would be written from %d files: %s",
                                      {output, static_cast<int>(inputs.size()), JoinNames(inputs)}));
        else if (std::filesystem::equivalent(inputs.front(), output, ignored))
            refusals.push_back(Format("%s would be overwritten by its own output %s", {inputs.front(), output}));
    }
    return refusals;
}

// Creates the folder when it is missing; its parent must exist.
void MakeFolder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    if (!std::filesystem::create_directory(folder, error) && error)
        throw EWriteError(Format("Cannot create folder %s: %s", {folder, error.message()}));
}

// Answers why the conversion failed, as "FILE: message", or an empty text when it succeeded.
std::string ConvertOne(const TConversion& conversion, OutputFormat format) {
    TPicture picture;
    const TBitmap* bitmap = nullptr;
    try {
        bitmap = &LoadPicture(picture, conversion.Input);  // its messages start with the file name
    } catch (const std::bad_alloc&) {
        return conversion.Input + ": " + NotEnoughMemory;
    } catch (const std::exception& e) {
        return e.what();
    }
    try {
        WriteImageFile(*bitmap, conversion.Output, format);
    } catch (const std::bad_alloc&) {
        return conversion.Input + ": " + NotEnoughMemory;
    } catch (const std::exception& e) {
        return conversion.Input + ": " + e.what();
    }
    return {};
}

// Runs the conversions in jobs that each take the next one not yet taken. A job keeps its
// file's warnings and prints them with its failure as whole lines, one job at a time.
class TBatch {
public:
    TBatch(const std::vector<TConversion>& conversions, OutputFormat format, TCommandContext& context)
        : Conversions(conversions),
          Target(format),
          Err(context.Err),
          Lines(context.ErrLines),
          Bar(context.Err, context.ErrIsTerminal, conversions.size()) {}

    void Run(unsigned jobs) {
        Bar.Show(0, 0);
        {
            std::vector<std::jthread> helpers;
            try {
                for (unsigned i = 1; i < jobs; ++i) helpers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // The system gives no more threads: the jobs already started share the files.
            }
            Work();
        }
        Bar.Clear();
    }

    size_t Failed() const { return FailedCount; }

private:
    void Work() {
        for (size_t i = Next++; i < Conversions.size(); i = Next++) {
            const TConversion& conversion = Conversions[i];
            TWarningCapture warnings;
            std::string failure = ConvertOne(conversion, Target);
            Report(conversion, warnings.Texts(), failure);
        }
    }

    void Report(const TConversion& conversion, const std::vector<std::string>& warnings, const std::string& failure) {
        std::string lines;
        for (const std::string& text : warnings) lines += "warning: " + conversion.Input + ": " + text + "\n";
        if (!failure.empty()) lines += "error: " + failure + "\n";
        std::lock_guard lock(Lines);
        if (!lines.empty()) {
            Bar.Clear();
            Err << lines << std::flush;
        }
        ++Done;
        if (!failure.empty()) ++FailedCount;
        Bar.Show(Done, FailedCount);
    }

    const std::vector<TConversion>& Conversions;
    const OutputFormat Target;
    std::ostream& Err;
    std::atomic<size_t> Next{0};
    std::mutex& Lines;  // guards Err, Bar and the counts
    TBatchProgress Bar;
    size_t Done = 0;
    size_t FailedCount = 0;
};

unsigned JobCount(unsigned asked, size_t files) {
    unsigned jobs = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(files, 1)));
}

}  // namespace

void RunConvert(const std::string& fileName, const std::string& outputName, TCommandContext& context) {
    std::optional<OutputFormat> format = OutputFormatForFileName(outputName);
    if (!format) throw EWriteError("Cannot write " + outputName + ": the extension names no output format");
    TPicture picture;
    const TBitmap& bitmap = LoadPicture(picture, fileName, context.Progress);
    WriteImageFile(bitmap, outputName, *format);
}

int RunConvertFiles(const TConvertFilesOptions& options, TCommandContext& context) {
    std::vector<TConversion> conversions = PlanConversions(options);
    std::vector<std::string> refusals = Refusals(conversions);
    if (!refusals.empty()) {
        for (const std::string& refusal : refusals) context.Err << "error: " << refusal << '\n';
        context.Err << "error: nothing was converted" << std::endl;
        return ExitUsage;
    }
    MakeFolder(options.Folder);
    TBatch batch(conversions, options.Format, context);
    batch.Run(JobCount(options.Jobs, conversions.size()));
    return batch.Failed() ? ExitFailure : ExitSuccess;
}

}  // namespace kestrova::cli
