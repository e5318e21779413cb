#pragma once
// Raised when a neighbour search cannot deliver the neighbours asked for.
#include "ErrorMessageException.h"

class KnnSearchException : public ErrorMessageException
{
public:
    using ErrorMessageException::ErrorMessageException;
};
