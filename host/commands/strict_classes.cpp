/*
 * Builds the message of a --strict refusal from the ids of the missing classes, joined into one
 * text.
 */
#include "strict_classes.h"

#include "host_paths.h"

std::string MissingClassIds(const std::vector<MissingClass>& missing) {
  std::string ids;
  // The separator goes before every id but the first.
  for (const MissingClass& m : missing)
    if (m.superClass != PARAMETER_BLOCK2_CLASS_ID)
      ids += (ids.empty() ? "" : ", ") + ClassIdText(m.id);
  return ids;
}

Failure StrictRefusal(const std::string& scene, const std::string& ids) {
  return {ExitCode::kEnvironmentFailed, scene + ": --strict: the scene uses classes that no "
                                                "module in " + PluginFolder() + " offers: " + ids};
}
