#pragma once
#include "res/string_ids.h"

#include <QString>

// Text of the string table with that number; empty when the number has none.
QString resource_text(int number);

// The text with its first "%s" replaced by the argument, taken literally.
QString resource_text_arg(int number, const QString &argument);
