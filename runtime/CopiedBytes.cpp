/*
 * One process-wide counter, built on first call; every call returns it.
 */
#include "runtime/CopiedBytes.h"

namespace Util {

CopiedBytes& SharedCopiedBytes()
{
    static CopiedBytes counter;
    return counter;
}

} // namespace Util
