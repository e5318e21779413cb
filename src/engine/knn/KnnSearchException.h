#pragma once
// Raised when a neighbour search cannot deliver the neighbours asked for.
#include "engine/util/ErrorMessageException.h"

class KnnSearchException : public ErrorMessageException
{
public:
    using ErrorMessageException::ErrorMessageException;
};
