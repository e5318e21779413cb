#pragma once
// A shader stage failed to compile; the message is the stage heading followed by the driver's log.
#include "engine/util/ErrorMessageException.h"

class ShaderCompilationException : public ErrorMessageException
{
public:
    using ErrorMessageException::ErrorMessageException;
};
