/*
 * The empty default suits sources that keep no position themselves.
 */
#include "framework/ITransportSource.h"

void ITransportSource::Advance(int, double) {}
