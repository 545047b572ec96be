/* sample.c: indented with blanks, and blanks left at the ends of lines.   
   blanktidy --fold turns the indentation into TABs and keeps every literal. */
#include <stdio.h>

int main(void)
{
        char quote = '"';               /* a double quote in a character */
        const char *msg = "keep        these blanks";   
        // see src/*.c for more    

        for (int i = 0; i < 3; i++) {
                printf("%c%s%c\n", quote, msg, quote);  
        }
        return 0;
}
