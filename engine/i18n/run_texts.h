// The texts of one data folder that the writers read: the dictionary
// (i18n/<code>.json) and the terminology (i18n/terminology.json), and the
// folder itself for the tables a writer reads by path. A run takes them from
// its Knowledge and lends them to the workbook writer and the summary report
// for the call; nothing here owns or loads anything.
#pragma once

#include <filesystem>

#include "engine/i18n/dictionary.h"
#include "engine/i18n/terminology.h"

namespace ondrava {

struct RunTexts {
  const Dictionary& dictionary;
  const Terminology& terminology;
  std::filesystem::path data_folder;
};

}  // namespace ondrava
