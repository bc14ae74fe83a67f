#pragma once

#include "CardNormalForm.h"

#include <optional>

namespace carddav {

// The field-level merge of a card changed on both sides since base: each field (property
// name with its parameters) takes the side that changed it. Nothing when both changed the
// same field to different values: then both versions are kept.
std::optional<NormalCard> mergeCards(const NormalCard& base, const NormalCard& here,
                                     const NormalCard& server);

} // namespace carddav
