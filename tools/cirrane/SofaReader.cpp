/*
 * Passes each read to the child or the in-process reader, as the program's switch stands at that
 * moment.
 */
#include "tools/cirrane/SofaReader.h"

#include "tools/cirrane/SofaChildReader.h"

bool ReadSofaSet(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    if (SofaChildReadingEnabled())
        return ReadSofaSetInChild(path, sampleRate, set, error);
    return ReadSofaSetHere(path, sampleRate, set, error);
}
