#pragma once

#import "editor/mac/CocoaCompat.h"

// A value-entry field's formatter: refuses edits that leave characters
// outside the allowed ones, more than maxLength characters, or an integer
// above maxValue (0: no limit for either), by the same rule as every other
// window layer's field.
@interface CocoaFormatter_vCirrane_aax : NSFormatter
{
    const char* filterCharacters;  // static text, or null for any character
    int maxLength;
    int maxValue;
    NSString* currentText;  // the last text accepted; retained
}
- (void) setAcceptableCharacters: (const char*)allowed;
// The text the field shows now, which a refused edit goes back to.
- (void) setCurrentText: (NSString*)text;
- (void) setMaximumLength: (int)length;
- (void) setMaximumValue: (int)value;
- (BOOL) isPartialStringValid: (NSString*)partial newEditingString: (NSString**)newString
             errorDescription: (NSString**)error;
- (NSString*) stringForObjectValue: (id)object;
- (BOOL) getObjectValue: (id*)object forString: (NSString*)string errorDescription: (NSString**)error;
@end
