#import "editor/mac/CocoaFormatter.h"

#include "editor/EntryFilter.h"

@implementation CocoaFormatter_vCirrane_aax

- (void) setAcceptableCharacters: (const char*)allowed
{
    filterCharacters = allowed;
}

- (void) setCurrentText: (NSString*)text
{
    NSString* copy = [text copy];
    [currentText release];
    currentText = copy;
}

- (void) setMaximumLength: (int)length
{
    maxLength = length;
}

- (void) setMaximumValue: (int)value
{
    maxValue = value;
}

- (BOOL) isPartialStringValid: (NSString*)partial newEditingString: (NSString**)newString
             errorDescription: (NSString**)error
{
    (void)error;
    const char* text = [partial UTF8String];
    if (EntryTextAcceptable(text ? text : "", filterCharacters, maxLength, maxValue))
    {
        [self setCurrentText: partial];
        return YES;
    }
    // The text to go back to: GNUstep keeps a refused edit unless it is given
    // one, and on macOS it is the text the refusal leaves anyway.
    if (newString && currentText)
        *newString = [[currentText copy] autorelease];
    return NO;
}

- (NSString*) stringForObjectValue: (id)object
{
    return [object isKindOfClass: [NSString class]] ? (NSString*)object : nil;
}

- (BOOL) getObjectValue: (id*)object forString: (NSString*)string errorDescription: (NSString**)error
{
    (void)error;
    if (object)
        *object = [[string copy] autorelease];
    return YES;
}

- (void) dealloc
{
    [currentText release];
    [super dealloc];
}

@end
