#pragma once
// A program failed to link; the message is the driver's program log.
#include "engine/util/ErrorMessageException.h"

class ShaderLinkageException : public ErrorMessageException
{
public:
    using ErrorMessageException::ErrorMessageException;
};
