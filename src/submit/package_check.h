#pragma once

#include <filesystem>
#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

// Proves an answer package by unpacking it into scratch (emptied first, created when missing): the
// archive opens and unpacks with the archive password; the answer database inside opens with the fixed
// password, is sound and holds exactly the live answer database's Tresults rows; the examinee folder
// inside holds at least 90 % of the files the examinee folder holds now (without it the package passes
// only when the exam does not require the folder). result is "OK" or "W".
void checkResultZipF(app::AppContext& context, const std::filesystem::path& package,
                     const std::filesystem::path& scratch, std::string& result);

// The 90 % rule: packed files are enough when 0.9 × live is not greater than packed.
bool EnoughFilesPacked(long long packed, long long live);

}  // namespace vantrel::submit
