// Texts of the module's string table.
#pragma once

// String `id`, in one buffer shared by every call: the text holds until the
// next call. Null before the module knows its instance, or when the table has
// no such string.
const char* GetString(int id);
