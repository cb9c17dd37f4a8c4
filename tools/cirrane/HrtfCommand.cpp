#include "tools/cirrane/HrtfCommand.h"

#include <cstdio>
#include <memory>

#include "tools/cirrane/HrtfImport.h"

namespace
{
struct ImportOptions
{
    std::string sofa;
    std::string outFolder;
};
}

void RegisterHrtfCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* hrtf = app.add_subcommand("hrtf", "Measured head-related responses");
    hrtf->require_subcommand(1);

    // Owned by the callback; CLI11 keeps it as long as the app.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* import = hrtf->add_subcommand(
        "import", "Convert a SOFA SimpleFreeFieldHRIR file into a data folder (written whole, or not at all)");
    import->add_option("FILE", options->sofa, "SOFA file to read")->required();
    import->add_option("OUTDIR", options->outFolder, "Data folder to create or update")->required();
    import->callback([options, &context] {
        ImportSummary summary;
        std::string error;
        if (!ImportSofaFile(options->sofa, options->outFolder, summary, error))
        {
            std::fprintf(stderr, "cirrane: %s\n", error.c_str());
            context.exitCode = kBadInputExitCode;
            return;
        }
        std::fputs(DescribeImport(summary, options->outFolder).c_str(), stdout);
    });
}
