/*
 * Holds the program-wide counter as a function-local static, created on first call.
 */
#include "runtime/files/CopiedBytes.h"

namespace Util {

CopiedBytes& SharedCopiedBytes()
{
    static CopiedBytes counter;
    return counter;
}

} // namespace Util
