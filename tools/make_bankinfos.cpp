// Writes the preset bank list resource: table `bankinfo` (institutionId, bankName, fiId, fiOrg,
// fiUrl, fiBrokerId) of an SQLite file, from the text list in the repository.
//
//   make_bankinfos resources/bank/bankinfos.txt build/resources/bankinfos.sql
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Fills an SQLite file under a temporary name and renames it to the output once all rows are in,
// so a failed row never reaches the final name. The flag ok carries the result: after a failure
// the remaining steps are skipped, but the statement and the database are still released.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_bankinfos LIST OUTPUT\n";
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string output = argv[2];
    const std::string partial = output + ".partial";
    // A partial file left by an interrupted run would already hold the table, and CREATE TABLE
    // would fail.
    std::remove(partial.c_str());
    sqlite3* database = nullptr;
    if (sqlite3_open(partial.c_str(), &database) != SQLITE_OK) {
        std::cerr << "cannot write " << partial << "\n";
        return 1;
    }
    bool ok = sqlite3_exec(database,
                           "CREATE TABLE `bankinfo` (`institutionId` INTEGER, `bankName` TEXT, "
                           "`fiId` TEXT, `fiOrg` TEXT, `fiUrl` TEXT, `fiBrokerId` TEXT)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    // Stays null when preparing is skipped, which sqlite3_finalize accepts.
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(database, "INSERT INTO `bankinfo` VALUES (?, ?, ?, ?, ?, ?)", -1,
                                  &insert, nullptr) == SQLITE_OK;
    int lineNumber = 0;
    for (std::string line; ok && std::getline(list, line);) {
        // Counted before comments and blank lines are skipped, so the message names the real line
        // of the list.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(field);
        // getline yields no field after a closing separator: "7|A|B|C|D|" splits into five, and
        // the empty sixth is added here.
        if (line.back() == '|')
            fields.emplace_back();
        if (fields.size() != 6) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected 6 fields\n";
            ok = false;
            break;
        }
        sqlite3_bind_int(insert, 1, std::stoi(fields[0]));
        for (int column = 1; column < 6; ++column)
            sqlite3_bind_text(insert, column + 1, fields[column].c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // The statement must be reset before the next row can be bound.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(database);
    if (!ok || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::cerr << "cannot write " << output << "\n";
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
