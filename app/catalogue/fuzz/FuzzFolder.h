// A day folder under the temporary folder for the fuzz targets, and the call
// table their searches write to.
#pragma once

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"
#include "testsupport/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

class FuzzFolder {
public:
    FuzzFolder()
    {
        std::filesystem::create_directories(day());
        calls_.SetupCallIndexes();
        newSearch();
    }

    // A search object serves one run: a target that runs whole searches
    // takes a new one each time.
    TSearchDisk& newSearch()
    {
        search_.reset();
        search_ = std::make_unique<TSearchDisk>(rtl::UnicodeString(root_.path().string().c_str()),
                                                &calls_.MTblCallSearch, "20000101", "20991231", "000000", "235959",
                                                false, false);
        search_->DayStartTime = "000000";
        search_->DayEndTime = "235959";
        return *search_;
    }

    std::filesystem::path day() const { return root_.path("Line01/20261216"); }

    rtl::UnicodeString write(const char* name, const std::uint8_t* data, size_t size) const
    {
        const std::filesystem::path path = day() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                      std::streamsize(size));
        return rtl::UnicodeString(path.string().c_str());
    }

    TCallTable& calls() { return calls_; }
    TSearchDisk& search() { return *search_; }

private:
    testsupport::TempFolder root_{"catalogue-fuzz"};
    TCallTable calls_;
    std::unique_ptr<TSearchDisk> search_;
};
