#include "NormalFormRules.h"

// Any bytes as the card a server sends in an answer's address-data or to a GET.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkNormalForm(inputBytes(data, size));
    return 0;
}
