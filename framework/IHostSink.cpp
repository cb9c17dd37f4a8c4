/*
 * Gives each host callback an empty body, so an adapter overrides only what it needs.
 */
#include "framework/IHostSink.h"

void IHostSink::BeginEdit(int) {}
void IHostSink::SendEdit(int, double) {}
void IHostSink::EndEdit(int) {}
void IHostSink::InformParamChange(int, double) {}
void IHostSink::LatencyChanged(int) {}
void IHostSink::Log(const char*) {}

void IHostSink::ResizeEditor(int, int) {}
