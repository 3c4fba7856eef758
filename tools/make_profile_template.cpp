// make_profile_template: writes the empty profile database that every new profile starts from
// (the resource "database.sql"). The build runs it once, so the template always holds exactly the
// schema and the service row of createProfileSchema.
//
//   make_profile_template OUT/database.sql
//
// The file is built beside the target and renamed into place, so an interrupted build never
// leaves a half-made template for the program to copy.
#include "store/base_provider.h"
#include "store/profile_schema.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class TemplateFile : public ledrix::BaseProvider {
public:
    explicit TemplateFile(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_profile_template OUTPUT\n");
        return 2;
    }
    const std::filesystem::path target(argv[1]);
    const std::filesystem::path building = target.string() + ".building";
    std::error_code ignored;
    std::filesystem::remove(building, ignored);

    bool made = false;
    {
        auto file = std::make_shared<TemplateFile>(building.string());
        made = file->initializeDatabase() && ledrix::createProfileSchema(*file);
        file->closeDatabase();
    }
    std::error_code error;
    if (made) {
        std::filesystem::rename(building, target, error);
    }
    if (!made || error) {
        std::filesystem::remove(building, ignored);
        std::fprintf(stderr, "make_profile_template: cannot write %s%s%s\n", target.c_str(),
                     error ? ": " : "", error ? error.message().c_str() : "");
        return 1;
    }
    return 0;
}
